/*
 * Assembles a client from the inside out, each part owned by the next; the host is read from
 * ApiHosts here, so a fail-over reaches clients created later.
 */
#include "http/api_client.h"

#include "config/deployment.h"
#include "http/api_hosts.h"
#include "http/base_interceptor.h"
#include "http/http_client.h"
#include "http/rest_client.h"

std::shared_ptr<RestClient> APIClient::create(QObject* context) {
    auto interceptor = std::make_unique<BaseInterceptor>(context, Deployment::current().signKey);
    auto http = std::make_unique<HttpClient>(HttpClient::defaultSettings(), std::move(interceptor),
                                             ApiHosts::current());
    return std::make_shared<RestClientImpl>(std::move(http));
}
