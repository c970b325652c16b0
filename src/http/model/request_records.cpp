#include "http/model/request_records.h"

#include "http/model/record_fields.h"

void Login::write(JsonWriter& w) const {
    w.beginObject();
    w.member(u"email", email);
    w.member(u"password", password);
    w.endObject();
}

void Register::write(JsonWriter& w) const {
    w.beginObject();
    w.member(u"email", email);
    w.member(u"password", password);
    w.member(u"password2", password2);
    w.member(u"email_code", email_code);
    w.member(u"invite_code", invite_code);
    w.endObject();
}

void LineConnect::write(JsonWriter& w) const {
    w.beginObject();
    w.member(u"lid", lid);
    w.member(u"mode", mode);
    w.member(u"ads", ads);
    w.member(u"interfaces", interfaces);
    w.endObject();
}

void DelDevice::write(JsonWriter& w) const {
    w.beginObject();
    w.member(u"did", did);
    w.endObject();
}

void RequestOrderBean::write(JsonWriter& w) const {
    w.beginObject();
    w.member(u"pid", pid);
    w.member(u"trade_no", trade_no);
    w.member(u"pm", pm);
    w.endObject();
}

QByteArray Login::toJsonText() const {
    return record_fields::text(*this);
}
QByteArray Register::toJsonText() const {
    return record_fields::text(*this);
}
QByteArray LineConnect::toJsonText() const {
    return record_fields::text(*this);
}
QByteArray DelDevice::toJsonText() const {
    return record_fields::text(*this);
}
QByteArray RequestOrderBean::toJsonText() const {
    return record_fields::text(*this);
}
