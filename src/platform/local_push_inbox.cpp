/*
 * Parses JSON push payloads into PushMessage values and dispatches them to a received or an opened
 * handler. Messages delivered before initialize are queued and replayed in arrival order once the
 * handlers are set. requestPermission answers yes at once.
 */
#include "platform/local_push_inbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace qm {

void LocalPushInbox::initialize(const std::string& appId, Handler received, Handler opened) {
    appId_ = appId;
    received_ = std::move(received);
    opened_ = std::move(opened);
    initialized_ = true;
    // std::exchange empties pending_ before the replay, so the loop works on its own copy; deliver
    // now sees initialized_ as true and dispatches.
    for (const Pending& pending : std::exchange(pending_, {}))
        deliver(pending.message, pending.opened);
}

void LocalPushInbox::requestPermission(std::function<void(bool)> answer) {
    if (answer)
        answer(true);
}

void LocalPushInbox::deliver(const PushMessage& message, bool opened) {
    if (!initialized_) {
        pending_.push_back({message, opened});
        return;
    }
    const Handler& handler = opened ? opened_ : received_;
    // A message whose kind has no handler set is dropped.
    if (handler)
        handler(message);
}

Result<PushMessage> LocalPushInbox::parse(const std::string& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(ErrorCode::Corrupt,
                    "push message is not valid JSON: " + parseError.errorString().toStdString() +
                        " at offset " + std::to_string(parseError.offset));
    // Valid JSON that is an array or a scalar, such as "[1]", counts as Corrupt rather than
    // InvalidArgument.
    if (!document.isObject())
        return fail(ErrorCode::Corrupt, "push message is not a JSON object");
    const QJsonObject object = document.object();
    PushMessage message;
    const std::pair<const char*, std::string*> texts[] = {{"type", &message.type},
                                                          {"title", &message.title},
                                                          {"id", &message.identifier},
                                                          {"launchURL", &message.launchUrl}};
    // An absent key leaves its field as constructed, while a present value that is not a string,
    // null included, rejects the whole message.
    for (const auto& [key, field] : texts) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            continue;
        if (!value.isString())
            return fail(ErrorCode::InvalidArgument,
                        std::string("push message entry \"") + key + "\" is not a string");
        *field = value.toString().toStdString();
    }
    const QJsonValue contentAvailable = object.value(QLatin1String("content_available"));
    // Only a JSON boolean is accepted here; 1 or "true" is rejected.
    if (!contentAvailable.isUndefined()) {
        if (!contentAvailable.isBool())
            return fail(ErrorCode::InvalidArgument,
                        "push message entry \"content_available\" is not a boolean");
        message.contentAvailable = contentAvailable.toBool();
    }
    return message;
}

} // namespace qm
