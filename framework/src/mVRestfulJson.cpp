/*
 * Turns loosely typed JSON into the fixed types the reply records use, with a quiet fallback for a
 * wrong type: zero, an empty string, an empty object or an unchanged destination. IntegralValue
 * holds the number rules, and IntOrZero, NumberText and ReadJsonIntField build on it.
 * FitsListBound and ListTooLong share one limit, so the refusal and the bound it reports agree.
 */
#include "framework/src/mVRestfulJson.h"

#include "framework/mVRestfulApi.h"

#include <QDebug>
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace mVRestfulJson
{
bool IntegralValue(const QJsonValue& json, int32_t& value)
{
    if (!json.isDouble())
        return false;
    const double number = json.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return false;
    // The range is checked before the cast because converting an out-of-range double to int32_t is
    // undefined. Such a number still counts as integral: 3000000000 makes ReadJsonIntField store
    // 0, while 1.5 leaves its destination alone.
    const bool inRange = number >= std::numeric_limits<int32_t>::min() &&
                         number <= std::numeric_limits<int32_t>::max();
    value = inRange ? static_cast<int32_t>(number) : 0;
    return true;
}

int32_t IntOrZero(const QJsonValue& json)
{
    int32_t value = 0;
    return IntegralValue(json, value) ? value : 0;
}

QString NumberText(const QJsonValue& json)
{
    return QString::number(IntOrZero(json));
}

QString PlainText(const QJsonValue& json)
{
    return json.isString() ? json.toString() : QString();
}

QJsonObject ObjectOf(const QJsonValue& json)
{
    return json.isObject() ? json.toObject() : QJsonObject();
}

bool ParseObject(const QByteArray& bytes, QJsonObject& object)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    object = document.object();
    return true;
}

bool FitsListBound(const QJsonArray& list, const QString& nestedKey)
{
    constexpr qint64 bound = mVRestfulApi::kMaxListEntries;
    qint64 entries = list.size();
    // Two elements with nested arrays of 3 and 4 count as 2 + 3 + 4 = 9. An element that is not an
    // object, or lacks the array, adds nothing beyond itself.
    if (!nestedKey.isEmpty())
        for (auto element = list.begin(); element != list.end() && entries <= bound; ++element)
            entries += (*element).toObject().value(nestedKey).toArray().size();
    if (entries <= bound)
        return true;
    qDebug() << "list refused: more than" << bound << "entries";
    return false;
}

mVRestFailure ListTooLong()
{
    return {mVRestFailure::TooLong, mVRestfulApi::kMaxListEntries};
}
} // namespace mVRestfulJson

void ReadJsonIntField(const QJsonObject& object, const QString& key, int32_t& destination)
{
    int32_t value = 0;
    if (mVRestfulJson::IntegralValue(object.value(key), value))
        destination = value;
}

void ReadJsonStringField(const QJsonObject& object, const QString& key, QString& destination)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        destination = value.toString();
}

void ReadJsonObjectField(const QJsonObject& object, const QString& key, QJsonObject& destination)
{
    destination = mVRestfulJson::ObjectOf(object.value(key));
}
