/*
 * Instantiates Envelope once for each payload type that the header declares as an extern template;
 * the two lists must match.
 */
#include "http/model/envelope_records.h"

template struct Envelope<QJsonValue>;
template struct Envelope<UserInfo>;
template struct Envelope<QList<Line>>;
template struct Envelope<Line>;
template struct Envelope<QList<Device>>;
template struct Envelope<QList<Plan>>;
template struct Envelope<InviteCode>;
template struct Envelope<QList<Notice>>;
template struct Envelope<QList<PaymentMethod>>;
template struct Envelope<Order>;
