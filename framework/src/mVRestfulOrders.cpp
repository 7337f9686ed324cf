// Production orders, common items and the upload of a plan file to the object store.
#include "framework/mVCallOff.h"
#include "framework/mVMainWnd.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVUtilityTool.h"
#include "framework/src/mVHttpPolicy.h"
#include "framework/src/mVObjectStore.h"
#include "framework/src/mVRestfulJson.h"
#include "framework/stHttpRequest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QSaveFile>
#include <string>

using namespace mVRestfulJson;

namespace
{
// The order fields by key; number fields read an integer, the others a string.
struct OrderField
{
    const char* key;
    QString STOrderInfo::*field;
    bool number;
};

// ReadOrder walks this table, so a member of STOrderInfo gets its value from the reply only if it
// has a row here. Each target member is a QString, numbers included: the flag picks the converter
// for the JSON value, not the type it is stored as.
const OrderField kOrderFields[] = {
    {"address", &STOrderInfo::address, false},
    {"attachment", &STOrderInfo::attachment, false},
    {"bracketGroove", &STOrderInfo::bracketGroove, true},
    {"bracketHook", &STOrderInfo::bracketHook, true},
    {"bracketModel", &STOrderInfo::bracketModel, true},
    {"bracketSeries", &STOrderInfo::bracketSeries, true},
    {"buccalTube", &STOrderInfo::buccalTube, true},
    {"caseId", &STOrderInfo::caseId, true},
    {"chargeType", &STOrderInfo::chargeType, true},
    {"clinicName", &STOrderInfo::clinicName, false},
    {"currentTotal", &STOrderInfo::currentTotal, true},
    {"cuttingBuckle", &STOrderInfo::cuttingBuckle, false},
    {"doctorName", &STOrderInfo::doctorName, false},
    {"endStep", &STOrderInfo::endStep, true},
    {"lowerJawNumber", &STOrderInfo::lowerJawNumber, true},
    {"lowerJawStride", &STOrderInfo::lowerJawStride, false},
    {"lowerTemplateNumber", &STOrderInfo::lowerTemplateNumber, true},
    {"lowerTemplateStride", &STOrderInfo::lowerTemplateStride, false},
    {"membraneAppliance", &STOrderInfo::membraneAppliance, true},
    {"membraneRetainer", &STOrderInfo::membraneRetainer, true},
    {"membraneTemplate", &STOrderInfo::membraneTemplate, true},
    {"orderProduceId", &STOrderInfo::orderProduceId, true},
    {"orderRemark", &STOrderInfo::orderRemark, false},
    {"orderStage", &STOrderInfo::orderStage, true},
    {"orderType", &STOrderInfo::orderType, true},
    {"patientId", &STOrderInfo::patientId, true},
    {"patientName", &STOrderInfo::patientName, false},
    {"productModel", &STOrderInfo::productModel, true},
    {"productSpecification", &STOrderInfo::productSpecification, true},
    {"productType", &STOrderInfo::productType, false},
    {"receiver", &STOrderInfo::receiver, false},
    {"referencePicture", &STOrderInfo::referencePicture, false},
    {"requestTag", &STOrderInfo::requestTag, true},
    {"salesmanName", &STOrderInfo::salesmanName, false},
    {"specialNote", &STOrderInfo::specialNote, false},
    {"startStep", &STOrderInfo::startStep, true},
    {"stepTotal", &STOrderInfo::stepTotal, true},
    {"technicianName", &STOrderInfo::technicianName, false},
    {"telephone", &STOrderInfo::telephone, false},
    {"towingHook", &STOrderInfo::towingHook, false},
    {"upperJawNumber", &STOrderInfo::upperJawNumber, true},
    {"upperJawStride", &STOrderInfo::upperJawStride, false},
    {"upperTemplateNumber", &STOrderInfo::upperTemplateNumber, true},
    {"upperTemplateStride", &STOrderInfo::upperTemplateStride, false},
    {"urgentTag", &STOrderInfo::urgentTag, true},
    {"treatmentId", &STOrderInfo::treatmentId, true},
    {"factoryId", &STOrderInfo::factoryId, true},
};

// Builds one order by looking up each key of kOrderFields. A key the object lacks gives an
// undefined QJsonValue, which goes through the same converter as a present one, so no separate
// test for missing fields is made here.
STOrderInfo ReadOrder(const QJsonObject& object)
{
    STOrderInfo order;
    for (const OrderField& f : kOrderFields)
    {
        const QJsonValue value = object.value(QLatin1String(f.key));
        // The pointer to member in the row names the target, so this one assignment serves all
        // fields; a row paired with the wrong member would compile and silently fill the wrong
        // field.
        order.*f.field = f.number ? NumberText(value) : PlainText(value);
    }
    return order;
}

// Letters and digits of any script, '-' and '_' stay; anything else becomes '_', so the text
// can name no other folder. Empty when nothing is left.
QString FileNamePart(const QString& text)
{
    // The replacement is one for one, so the length stays the same and the result is empty only
    // for an empty input: "a/b 1" becomes "a_b_1" and "../x" becomes "___x". QChar is a UTF-16
    // unit, so a letter stored as a surrogate pair turns into two underscores.
    QString part = text;
    for (QChar& c : part)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return part;
}

// An xlsx workbook is a ZIP package, so the first four bytes tell it from a JSON or text reply.
// The second signature is that of an archive without entries. A body shorter than four bytes
// matches neither and is refused.
bool IsZipSignature(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray("PK\x03\x04", 4)) ||
           bytes.startsWith(QByteArray("PK\x05\x06", 4));
}

// Saves body as the order's spreadsheet in the patient's dated export folder; the path of the
// file written, or empty with failure set to why nothing was, in the user's words.
QString SaveOrderFile(const QString& patientId, const QString& patientName,
                      const QString& orderProduceId, const QByteArray& body, QString& failure)
{
    // All three parts are cleaned before use, because id becomes part of the folder as well as of
    // the name, and a separator left in any of them would change where the file goes.
    const QString id = FileNamePart(patientId);
    const QString name = FileNamePart(patientName);
    const QString order = FileNamePart(orderProduceId);
    if (id.isEmpty() || name.isEmpty() || order.isEmpty())
    {
        qDebug() << "order export refused: an empty patient id, name or order id";
        failure = mVRestfulApi::tr("The patient or the order has no name to save the file under");
        return {};
    }
    // Tested before GetExportDir is asked for a folder and before any file is opened, so a refusal
    // here leaves nothing on disk.
    if (mVSystemConfig::GetInstance()->GetWorkDir().isEmpty())
    {
        qDebug() << "order export refused: no work folder";
        failure = mVRestfulApi::tr("No work folder is set");
        return {};
    }
    if (!IsZipSignature(body))
    {
        qDebug() << "order export refused: the reply is not a spreadsheet";
        failure = mVRestfulApi::tr("The server's reply is not a spreadsheet");
        return {};
    }
    // With the pattern as written, id 12, name Li and order 345 give 12_Li_345_ProduceOrder.xlsx.
    // The three-argument arg() fills all places in one pass. Exporting the same order again gives
    // the same name.
    const QString fileName =
        QCoreApplication::translate("QObject", "%1_%2_%3_ProduceOrder.xlsx").arg(id, name, order);
    const QString path = mVUtilityTool::GetExportDir(id) + QLatin1Char('/') + fileName;
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit(). If
    // opening, writing or committing fails, the chain stops, the temporary file is dropped and a
    // file already at path keeps its old content.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        mVHttpPolicy::WriteAll(file, body.constData(), body.size()) && file.commit())
        return path;
    // The file object still holds the error of the step that failed, so both the log text and the
    // disk-full test have to read it before it goes out of scope.
    qDebug() << "order export failed:" << qPrintable(mVHttpPolicy::DescribeWriteFailure(file));
    failure = mVRestfulApi::DownloadWarning(
        mVRestfulApi::tr("The file could not be written: %1").arg(QDir::toNativeSeparators(path)),
        mVHttpPolicy::IsDiskFull(file));
    return {};
}

using CommonItems = std::vector<std::map<std::string, std::string>>;

// The items of a common-item reply (see ParseCommonItem); false, with items left empty, when
// it lists more than mVRestfulApi::kMaxListEntries items.
bool ReadCommonItems(const QByteArray& reply, CommonItems& items)
{
    QJsonObject object;
    if (!ParseObject(reply, object))
    {
        qDebug() << "parse error";
        // True with no items: the return value only reports whether the list kept the length
        // bound. Callers turn false into the "list too long" failure, which would be the wrong
        // message for a reply that cannot be parsed.
        return true;
    }
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (IntOrZero(object.value(QStringLiteral("resultCode"))) != 200 || !data.isArray())
        return true;
    const QJsonArray list = data.toArray();
    // The bound is tested before the first push_back, which is what keeps items empty when the
    // function returns false.
    if (!FitsListBound(list))
        return false;
    for (const QJsonValue& element : list)
    {
        const QJsonObject item = ObjectOf(element);
        // Each item becomes a map of its own with a single entry, value to name: itemValue 3 with
        // itemName "A" gives {"3": "A"}. The vector therefore keeps the server's order and also
        // keeps items that share a value.
        items.push_back({{std::to_string(IntOrZero(item.value(QStringLiteral("itemValue")))),
                          PlainText(item.value(QStringLiteral("itemName"))).toStdString()}});
    }
    return true;
}

// The orders of an order-list reply (see ParseOrderListResult); false, with result left at its
// defaults, when it lists more than mVRestfulApi::kMaxListEntries orders.
bool ReadOrderList(const QByteArray& reply, STOrderInfoResults& result)
{
    QJsonObject object;
    if (!ParseObject(reply, object))
        return true;
    // Held in a local until the bound has been tested, since result must stay at its defaults when
    // false is returned.
    const int32_t resultCode = IntOrZero(object.value(QStringLiteral("resultCode")));
    const QJsonValue data = object.value(QStringLiteral("data"));
    // Any code but 200 counts as an empty list, and toArray() gives an empty array when data is
    // not one. The code and message are then still copied below, with no orders beside them.
    const QJsonArray list = resultCode == 200 ? data.toArray() : QJsonArray();
    if (!FitsListBound(list))
        return false;
    result.resultCode = resultCode;
    result.message = PlainText(object.value(QStringLiteral("message"))).toStdString();
    for (const QJsonValue& element : list)
        result.orders.push_back(ReadOrder(ObjectOf(element)));
    return true;
}
} // namespace

// Drops the flag of ReadCommonItems, so a caller sees the same empty vector for a list that is too
// long, a refused request and an empty list. GetCommonItem calls the helper directly to tell the
// first case apart.
CommonItems ParseCommonItem(const QByteArray& reply)
{
    CommonItems items;
    ReadCommonItems(reply, items);
    return items;
}

// As with ParseCommonItem the flag is dropped: a list over the bound comes back as a default
// result, without even the reply's code.
STOrderInfoResults ParseOrderListResult(const QByteArray& reply)
{
    STOrderInfoResults result;
    ReadOrderList(reply, result);
    return result;
}

CommonItems mVRestfulApi::GetCommonItem(QString itemType)
{
    QByteArray reply;
    if (!PostEndpoint(QStringLiteral("/CommonItem/queryCommonItem"),
                      {{QStringLiteral("itemType"), itemType}}, mVRequestEffect::Query, reply))
        return {};
    CommonItems items;
    // An overlong list also returns empty, but it leaves its reason in m_lastFailure, so the
    // assignment has to come after the post.
    if (!ReadCommonItems(reply, items))
        m_lastFailure = ListTooLong();
    return items;
}

STOrderInfoResults mVRestfulApi::GetOrderListInfo(QString caseId)
{
    QByteArray reply;
    if (!PostEndpoint(QStringLiteral("/Order/getOrderListByCaseId"),
                      {{QStringLiteral("caseId"), caseId}}, mVRequestEffect::Query, reply))
        return {};
    STResBase envelope;
    ParseResult(reply, envelope);
    // The envelope is read first, so a refused request returns a default result here, without the
    // server's code and message that ReadOrderList would otherwise have copied.
    if (envelope.resultCode != 200)
        return {};
    STOrderInfoResults result;
    if (!ReadOrderList(reply, result))
        m_lastFailure = ListTooLong();
    return result;
}

// True only if the post went through and the reply carries result code 200. The envelope stays
// local, so the server's message is lost to the caller; PushDownProduceOrder returns its envelope
// instead of using this helper.
bool mVRestfulApi::PostAccepted(const QString& path, const QJsonObject& request,
                                mVRequestEffect effect, QJsonDocument::JsonFormat format) const
{
    QByteArray reply;
    if (!PostEndpoint(path, request, effect, reply, format))
        return false;
    STResBase envelope;
    ParseResult(reply, envelope);
    return envelope.resultCode == 200;
}

bool mVRestfulApi::ModifyOrder(QJsonObject order)
{
    return PostAccepted(QStringLiteral("/Order/updateProduceOrder"), order, mVRequestEffect::Action,
                        QJsonDocument::Indented);
}

// Returns the server's envelope rather than a bool. When the post fails nothing is parsed and the
// caller gets a default STResBase.
STResBase mVRestfulApi::PushDownProduceOrder(QString orderProduceId)
{
    STResBase result;
    QByteArray reply;
    if (PostEndpoint(QStringLiteral("/Order/pushDownProduceOrder"),
                     {{QStringLiteral("orderProduceId"), orderProduceId}}, mVRequestEffect::Action,
                     reply))
        ParseResult(reply, result);
    return result;
}

// Sends one request per order, in sequence, and stops at the first that is not accepted. With
// three orders and the second refused, the first has already been accepted and the third is not
// sent, so false does not mean that nothing was created. An empty list returns true.
bool mVRestfulApi::SubmitOrderList(std::vector<QJsonObject> orders)
{
    for (const QJsonObject& order : orders)
        if (!PostAccepted(QStringLiteral("/Order/createProduceOrder"), order,
                          mVRequestEffect::Action, QJsonDocument::Indented))
            return false;
    return true;
}

void mVRestfulApi::DownloadProductionOrder(QString patientId, QString patientName,
                                           QString orderProduceId)
{
    // Declared outside the block below because its Failure() is read after the wait has ended. The
    // reply is the file itself, so the body goes to SaveOrderFile as raw bytes and not through
    // ParseResult.
    stHttpRequest request;
    request.SetRequestUrl(mVSystemConfig::GetInstance()->GetCheckAPIRoot() +
                          QStringLiteral("/Order/exportProduceOrder"));
    request.SetRequestToken(m_loginToken);
    request.AddRequestParam(QStringLiteral("orderProduceId"), orderProduceId);
    QByteArray body;
    {
        // The wait lives only to the end of this block and is gone before a message box opens.
        const mVCallOff::UserWait waiting(tr("Exporting the production order..."));
        body = request.SendPostRequest();
        // An export given up, or called off by the window's close, is no failure to tell.
        if (mVCallOff::IsCalledOff())
            return;
    }
    // The boxes belong to the window that asked, and stay over it.
    QWidget* window = mVUtilityTool::GetMainWnd();
    const QString failed = tr("Download Order Failed");
    // A failed transfer is reported before the body is looked at; otherwise the user would read
    // that the reply is no spreadsheet instead of the real cause.
    if (request.Failure().kind != mVRestFailure::None)
    {
        QMessageBox::warning(window, QString(), FailureWarning(failed, request.Failure()),
                             QMessageBox::Ok);
        return;
    }
    QString failure;
    // An empty path is the sign of failure, and failure then holds the text shown under the common
    // heading.
    const QString path = SaveOrderFile(patientId, patientName, orderProduceId, body, failure);
    if (path.isEmpty())
        QMessageBox::warning(window, QString(), failed + QLatin1Char('\n') + failure,
                             QMessageBox::Ok);
    else
        QMessageBox::information(window, QString(),
                                 tr("Download Order Success") + QLatin1Char('\n') +
                                     tr("Saved as %1").arg(QDir::toNativeSeparators(path)),
                                 QMessageBox::Ok);
}

// Does the whole upload, not just the token request: it asks for temporary credentials for a file
// with the extension mvp, hands them to UploadFileWithToken and returns the address of the stored
// file. Empty means that one of these steps failed.
QString mVRestfulApi::GetTencentCloudToken(QString patientId, QString localFile)
{
    QByteArray reply;
    if (!PostEndpoint(QStringLiteral("/Upload/cosTemToken"),
                      {{QStringLiteral("extensionName"), QStringLiteral("mvp")},
                       {QStringLiteral("patientId"), patientId}},
                      mVRequestEffect::Query, reply))
        return {};
    STResBase envelope;
    ParseResult(reply, envelope);
    if (!NoteResultCode(envelope))
        return {};
    QJsonObject object;
    ParseObject(reply, object);
    const QJsonObject data = ObjectOf(object.value(QStringLiteral("data")));
    // Captures data by reference, so it may only be used while data is alive, as in the calls
    // below.
    const auto text = [&data](const char* key)
    { return PlainText(data.value(QLatin1String(key))); };
    // The credentials go straight to the upload: neither they nor the plan's address
    // (urlPrefix + fileKey) are kept or written anywhere.
    bool isNumber = false;
    // The number only fills the last parameter of UploadFileWithToken, which does not use it, so a
    // reply without a valid appId still uploads.
    int appId = text("appId").toInt(&isNumber);
    if (!isNumber)
        appId = 0;
    return UploadFileWithToken(text("tmpSecretId"), text("tmpSecretKey"), text("sessionToken"),
                               text("region"), text("bucketName"), localFile, text("fileKey"),
                               text("urlPrefix"), appId);
}

QString mVRestfulApi::UploadFileWithToken(const QString& tmpSecretId, const QString& tmpSecretKey,
                                          const QString& sessionToken, const QString& region,
                                          const QString& bucketName, const QString& localFile,
                                          const QString& fileKey, const QString& urlPrefix,
                                          const int& appId)
{
    Q_UNUSED(appId) // the store names the bucket by name; the account id is not needed
    mVObjectStore::Credentials credentials{tmpSecretId, tmpSecretKey, sessionToken};
    QString error;
    // Cleared first so that a failure from an earlier request cannot be taken for one of this
    // upload; UploadFile gets the address of the member to report its own.
    m_lastFailure = {};
    if (!mVObjectStore::UploadFile(credentials, region, bucketName, localFile, fileKey,
                                   QDateTime::currentDateTimeUtc(), error, &m_lastFailure))
    {
        qDebug().noquote() << "ErrorMsg=" + error;
        return {};
    }
    qDebug() << "Request Succ.";
    // The two are joined without a separator, so urlPrefix must already end with whatever has to
    // stand before the key.
    return urlPrefix + fileKey;
}
