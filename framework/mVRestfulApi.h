#pragma once
// The client of the case server: JSON over HTTP POST below the configured API root
// ("apiRoot"), and file downloads by URL.
//
// Two reply styles. Style A (endpoint calls): the body holds the login token's request
// members, "Authorization" carries the token as stored (an empty token as an empty header),
// the reply is {"resultCode", "message", "data"} and only resultCode 200 counts; the call
// ends after 15 s. Style B (lookups, through stHttpRequest): "Authorization" only for a
// non-empty token, the reply is {"success", "data"} and only the boolean true counts.
//
// Every call blocks in a local event loop of its own; calls made meanwhile (nested) return
// their own results. The token goes only over https or to a loopback literal; otherwise the
// call fails without connecting. Failures come back as values (false, an empty vector, a
// record at its defaults); network details go to the debug output, never URLs or the token.

#include "framework/mVAssemblyExport.h"
#include "framework/mVCaseImageType.h"
#include "framework/mVRestfulRecords.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <map>
#include <string>
#include <vector>

class MV_ASSEMBLY_EXPORT mVRestfulApi : public QObject
{
    Q_OBJECT

public:
    static mVRestfulApi* GetInstance();

    // The most entries the lists of one reply may hold together: the versions and plans of a
    // case's treatment tree, the treatments of a version with their advice, a case's orders,
    // the items of a common-item list. A case has tens of plan versions and orders, and a menu
    // of a thousand entries still opens at once. A longer reply is no real case's: it is
    // refused whole (mVRestFailure::TooLong) before a record is built for it, since an entry
    // of three bytes ("{}") becomes a record of hundreds.
    static constexpr int kMaxListEntries = 1000;

    ~mVRestfulApi() override;
    mVRestfulApi(const mVRestfulApi&) = delete;
    mVRestfulApi& operator=(const mVRestfulApi&) = delete;

    // Set by the web workbench's login message; read when each request is built.
    void SetLoginToken(const QString& token);
    const QString& GetLoginToken() const;
    void SetUserType(const QString& userType);
    const QString& GetUserType() const;

    // Downloads url (exactly as given, no token) into localPath, replacing the file only on
    // success. False for a non-http(s) URL, an unwritable path, a failed or non-2xx transfer,
    // 60 s without a byte, a transfer below the lowest rate, a body longer than the largest
    // case file, or a disk that refuses it; *diskFull (when given) then tells whether the disk
    // was full, and LastFailure why the transfer failed.
    bool DownloadFile(const QString& url, const QString& localPath, bool* diskFull = nullptr) const;
    // DownloadFile for a case photo: the body is at most mVHttpPolicy::kMaxPhotoBytes. Photos
    // download side by side, so none notes LastFailure: *failure (when given) tells why.
    bool DownloadPhoto(const QString& url, const QString& localPath, bool* diskFull = nullptr,
                       mVRestFailure* failure = nullptr) const;
    // The warning of a failed download or unpacking: warning, with a second line naming a full
    // disk.
    static QString DownloadWarning(const QString& warning, bool diskFull);
    // Why the last style-A call, lookup, case-file download or plan upload failed (None when it
    // did not, or when a lookup's reply only said no); read it right after a call that failed.
    // The details stay in the debug output.
    const mVRestFailure& LastFailure() const { return m_lastFailure; }
    // The warning of a failed call: warning, with a second line naming the cause in the
    // user's words (none for mVRestFailure::None).
    static QString FailureWarning(const QString& warning, const mVRestFailure& failure);
    // The cause alone, as FailureWarning's second line words it; empty for mVRestFailure::None.
    static QString FailureCause(const mVRestFailure& failure);
    // Whether an action that failed so may still have been taken: it went out whole, and what
    // came back says neither yes nor no (no whole answer in time, the connection ended, an
    // answer that cannot be read, the wait called off, or an HTTP status other than a 4xx or 501:
    // a server or gateway that failed, a redirect). False for a refusal (a 4xx, 501, or a result
    // code in the answer) and for a request that never reached the server whole.
    static bool LeavesOutcomeUnknown(const mVRestFailure& failure);
    // Style A "/Treatment/doctorSubmitTreatmentPlan", an action (sent once); true for
    // resultCode 200 (else see LastFailure and LeavesOutcomeUnknown).
    bool DoctorSubmitPlan(QString content, int treatmentId, QString treatmentPath);

    // Case queries (style A). Records at their defaults (vectors empty) on failure; a
    // web-check reply with a code other than 200 keeps that code and message (see
    // LastFailure).
    stCaseWebCheckData QueryCaseWebCheckData(const QString& treatmentId, const QString& caseId);
    stCaseRawData LoadCaseRawData(QString caseId);
    // Parses a raw-data reply whatever its resultCode.
    stCaseRawData ParseCaseRawData(const QByteArray& reply);
    // The four addresses of object, each only when it is a JSON string.
    void ParseTrackJaw(stTrackJawEntity& entity, QJsonObject& object);
    // The case's plans by main version; empty on failure (see LastFailure), when it has none,
    // or when its versions and plans number more than kMaxListEntries.
    std::vector<STTreatmentEntityListResults> GetPlanListInfo(QString caseId);
    // Empty on failure, or when the treatments and their advice number more than
    // kMaxListEntries.
    std::vector<stTreatment> LoadHistoryPlanData(QString caseId, QString caseCurrentStage,
                                                 QString treatmentVersionMain);

    // File lookups (style B). On failure the outputs are left untouched.
    // True when the measure file's address is not empty.
    bool QueryMeasureFileUrl(const QString& caseId, QString& url);
    // True when the model file's address is not empty.
    bool QueryModelFileUrl(const QString& caseId, QString& url,
                           const QString& caseCurrentStage) const;
    // True when the plan file's address is not empty.
    bool QueryPlanFileUrl(const QString& treatmentId, QString& url);
    // Adds the address of every photo kind the case has; earlier entries of other kinds stay.
    bool QueryPhotoUrl(const QString& caseId, QMap<mV::CaseImageType, QString>& urls) const;
    // Primeval (pre) and initial (raw) jaw scans; true when both addresses are not empty.
    bool QueryPreStlUrl(const QString& caseId, QString& upperUrl, QString& lowerUrl,
                        const QString& caseCurrentStage) const;
    bool QueryRawStlUrl(const QString& caseId, QString& upperUrl, QString& lowerUrl,
                        const QString& caseCurrentStage) const;
    // Prepared jaw scans; true when both addresses are not empty.
    bool QueryRefinedStlUrl(const QString& caseId, QString& upperUrl, QString& lowerUrl) const;
    stRetainerRecipe QueryRetainerRecipeData(const QString& caseId);
    // Fills the six maps step by step (revisit, treatment, segmentation, images, patient,
    // diagnosis); a missing block ends with false and leaves the later maps untouched.
    bool QueryRevisitRecordData(const QString& revisitRecordId, QMap<QString, QString>& revisit,
                                QMap<QString, QString>& segmentation,
                                QMap<QString, QString>& treatment,
                                QMap<QString, QString>& diagnosis, QMap<QString, QString>& images,
                                QMap<QString, QString>& patient);

    // Production orders and common items (style A). Creating, changing and pushing down an order
    // are actions (sent once).
    // One single-pair map per item: the value in decimal to the name (UTF-8); empty on failure
    // or for more than kMaxListEntries items.
    std::vector<std::map<std::string, std::string>> GetCommonItem(QString itemType);
    // The orders of a case; result code -1 and no orders unless the server answers 200 with at
    // most kMaxListEntries orders.
    STOrderInfoResults GetOrderListInfo(QString caseId);
    bool ModifyOrder(QJsonObject order);
    // The envelope of the reply; result code -1 on a network error.
    STResBase PushDownProduceOrder(QString orderProduceId);
    // One request per order, in order; stops at the first refusal with false. True for none.
    bool SubmitOrderList(std::vector<QJsonObject> orders);
    // Saves the order's spreadsheet as "<patientId>_<patientName>_<orderProduceId>
    // _ProduceOrder.xlsx" in the dated export folder of the patient and tells the user.
    // Characters other than letters, digits, '-' and '_' of the three texts become '_'. The
    // success box names the file written (its full path). A failed request, an empty text or
    // work folder, a reply that is not a zip (an .xlsx is one) or a file that cannot be written
    // (a full disk named as such) writes no file and shows "Download Order Failed" with the
    // cause on a second line.
    void DownloadProductionOrder(QString patientId, QString patientName, QString orderProduceId);

    // Asks the server for temporary object-store credentials for a plan of the patient and
    // uploads localFile with them; the file's URL, empty on any failure (see LastFailure). The
    // credentials are neither kept nor written anywhere.
    QString GetTencentCloudToken(QString patientId, QString localFile);
    // Uploads localFile to the object store as fileKey of bucketName in region (see
    // mVObjectStore); urlPrefix + fileKey on success, empty on failure ("ErrorMsg=" and the
    // reason in the debug output, never a credential).
    QString UploadFileWithToken(const QString& tmpSecretId, const QString& tmpSecretKey,
                                const QString& sessionToken, const QString& region,
                                const QString& bucketName, const QString& localFile,
                                const QString& fileKey, const QString& urlPrefix, const int& appId);

private:
    mVRestfulApi();

    // Style A: POSTs request to the API root + path, once when effect is an action. False (with
    // a debug line) on a refused URL, a network error, a non-2xx status, a reply longer than
    // 16 MiB or one refused on its headers (mVHttpPolicy::HeaderRefusal); a call that runs
    // out of time (15 s for the whole call) gives true with what arrived, which then fails to
    // parse. Each failure, the time out included, is noted in m_lastFailure.
    bool PostEndpoint(const QString& path, const QJsonObject& request, mVRequestEffect effect,
                      QByteArray& reply,
                      QJsonDocument::JsonFormat format = QJsonDocument::Compact) const;
    // PostEndpoint, then true for resultCode 200.
    bool PostAccepted(const QString& path, const QJsonObject& request, mVRequestEffect effect,
                      QJsonDocument::JsonFormat format) const;
    // Style B: the reply object of a POST of the string params; empty on any failure, which is
    // noted in m_lastFailure (a reply without a boolean "success": mVRestFailure::BadReply).
    QJsonObject PostLookup(const QString& path,
                           const std::vector<std::pair<QString, QString>>& params) const;
    // Notes the result code of a reply that came back: true for 200; otherwise a refusal with
    // the reply's message (a code that is not positive: a reply that is not an envelope),
    // unless a failure of the transport is already noted.
    bool NoteResultCode(const STResBase& reply) const;
    bool QueryJawScans(const QString& path, const QString& caseId, QString& upperUrl,
                       QString& lowerUrl, const QString& caseCurrentStage) const;

    QString m_loginToken;
    QString m_userType;
    mutable mVRestFailure m_lastFailure;
};

// Decodes a style-A envelope into result; a body that is not a JSON object writes
// "parse error" and leaves result unchanged.
MV_ASSEMBLY_EXPORT void ParseResult(const QByteArray& reply, STResBase& result);
// The treatment tree of a case; empty unless the reply has resultCode 200 and a "data" array
// whose versions and plans number at most mVRestfulApi::kMaxListEntries.
MV_ASSEMBLY_EXPORT std::vector<STTreatmentEntityListResults>
ParseTreatmentEntityListResult(const QByteArray& reply);
// The items of a common-item reply; empty unless resultCode 200 and a "data" array of at most
// mVRestfulApi::kMaxListEntries items.
MV_ASSEMBLY_EXPORT std::vector<std::map<std::string, std::string>>
ParseCommonItem(const QByteArray& reply);
// The orders of an order-list reply (resultCode and message whatever they are); a record at its
// defaults when it lists more than mVRestfulApi::kMaxListEntries orders.
MV_ASSEMBLY_EXPORT STOrderInfoResults ParseOrderListResult(const QByteArray& reply);
