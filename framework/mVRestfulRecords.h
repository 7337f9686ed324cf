#pragma once
// Reply records of the case server. Every field is named after its JSON key and every block
// after the JSON object it is read from; the program reads them field by field, so the field
// order is part of the interface. Integer fields start at 0 and texts empty, so a key that a
// reply lacks never leaves an undefined value.

#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Why the last call to the server came to nothing (mVRestfulApi::LastFailure), for the
// warning the caller shows (mVRestfulApi::FailureWarning).
struct mVRestFailure
{
    enum Kind
    {
        None,        // no failure noted
        Unreachable, // no connection: the host is unknown, refused it or dropped it before the
                     // request went out whole
        Dropped,     // the connection ended after the request, before the whole answer
        TimedOut,    // no whole answer in time
        Secure,      // the secure connection could not be made (certificate, protocol)
        Address,     // the configured address is not one the client may use
        Status,      // an HTTP status other than 2xx, in code
        Refused,     // the reply refused the request with its result code, in code
        BadReply,    // an answer that is not the reply asked for
        TooLong,     // a list longer than any real case's, refused whole; the bound in code
        CalledOff,   // given up by the user or by the window's close: no failure to tell
    };
    mVRestFailure(Kind failed = None, int failedCode = 0, QString words = QString())
        : kind(failed), code(failedCode), message(std::move(words))
    {
    }

    Kind kind;
    int code;
    // The server's own words with a refusal, as a warning shows them (their first line, cut
    // short with an ellipsis); empty when it gave none.
    QString message;
};

// What a request does on the server. A query only answers (a lookup, a list, credentials, a
// download): the transport may send it again when its connection closes before the answer, as
// HTTP lets a client repeat a request that changes nothing. An action creates or changes
// something (a submission, an order) and goes out once per call.
enum class mVRequestEffect
{
    Query,
    Action,
};

// The style-A reply envelope {"resultCode", "message", "data"}; resultCode -1 until a reply
// was parsed. message and data are UTF-8; data only when the reply's "data" is a string.
struct STResBase
{
    int32_t resultCode = -1;
    std::string message;
    std::string data;
};

struct stCaseInfo
{
    int32_t caseId = 0;
    int32_t statusId = 0;
    int32_t caseNum = 0;
    int32_t packageType = 0;
    int32_t patientId = 0;
    QString patientName;
    QString clinicName;
    int32_t doctorId = 0;
    int32_t clinicId = 0;
    QString doctorName;
    int32_t treatmentId = 0;
    int32_t archiveTag = 0;
    int32_t archiveDate = 0;
    int32_t recipeType = 0;
    int32_t treatmentIdOrder = 0;
    int32_t factoryId = 0;
    int32_t caseCurrentStage = 0;
    int32_t caseMaxStage = 0;
    int32_t caseIdLatest = 0;
    int32_t statusStageMin = 0;
    int32_t statusStageMax = 0;
    int32_t treatmentTechnician = 0;
    int32_t treatmentVersionMainCount = 0;
};

struct stRecipeEntity
{
    int32_t item0 = 0;
    int32_t item0Child = 0;
    QString photo1;
    QString photo2;
    QString photo3;
    QString photo4;
    QString photo5;
    QString photo6;
    QString photo7;
    QString photo8;
    QString photo9;
    QString photo10;
    QString photo11;
    int32_t recipeType = 0;
};

struct stCaseImageEntity
{
    int32_t caseImageId = 0;
    int32_t caseId = 0;
    int32_t caseCurrentStage = 0;
    QString photo1;
    QString photo2;
    QString photo3;
    QString photo4;
    QString photo5;
    QString photo6;
    QString photo7;
    QString photo8;
    QString photo9;
    QString photo10;
    QString photo11;
};

struct stTreatmentAdvice
{
    QString content;
    int32_t checkTag = 0;
    int32_t createDate = 0;
    int32_t userType = 0;
};

struct stTreatment
{
    int32_t createDate = 0;
    int32_t caseId = 0;
    int32_t userType = 0;
    int32_t treatmentVersion = 0;
    int32_t treatmentVersionMinor = 0;
    QString treatmentPath;
    int32_t checkTag = 0;
    int32_t caseCurrentStage = 0;
    int32_t treatmentVersionMain = 0;
    std::vector<stTreatmentAdvice> adviceList;
};

struct stDentalSegmentationEntity
{
    QString dentalPath; // the model file's address
    int32_t caseCurrentStage = 0;
};

struct stDiagnosisEntity
{
    QString diagnosisFile; // the measure file's address
    int32_t caseCurrentStage = 0;
};

struct stDentalInitialEntity
{
    QString modelLower;
    QString modelUpper;
    int32_t caseCurrentStage = 0;
};

struct stTrackJawEntity
{
    QString modelUpperUrl;
    QString modelLowerUrl;
    QString jawUpperUrl;
    QString jawLowerTrackUrl;
};

struct stDentalForPrepare
{
    int32_t createDate = 0;
    int32_t updateDate = 0;
    int32_t deleteTag = 0;
    int32_t identalId = 0;
    int32_t caseId = 0;
    int32_t patientId = 0;
    int32_t dentalSource = 0;
    int32_t dentalType = 0;
    QString modelUpper;
    QString modelLower;
    QString modelOcclusion;
    QString modelExpressLabel;
    int32_t modelExpressReceipt = 0;
    int32_t repairTag = 0;
    int32_t userType = 0;
    int32_t userId = 0;
    int32_t caseCurrentStage = 0;
};

struct stDentalForDesign
{
    int32_t createDate = 0;
    int32_t updateDate = 0;
    int32_t deleteTag = 0;
    int32_t sdentalId = 0;
    int32_t caseId = 0;
    int32_t patientId = 0;
    int32_t dentalVersion = 0;
    QString dentalPath;
    int32_t technicianId = 0;
    int32_t identalId = 0;
    int32_t urgentTag = 0;
    int32_t urgentDate = 0;
    QString modelPath;
    QString modelPathNew;
    QString featurePointPath;
    QString ledInterfacePath;
    int32_t caseCurrentStage = 0;
};

// The record from which the program opens a plan.
struct stCaseWebCheckData : STResBase
{
    stCaseInfo caseInfo;
    stRecipeEntity recipeEntity;
    stCaseImageEntity caseImageEntity;
    stTreatment treatmentEntity;
    stDentalSegmentationEntity dentalSegmentationEntity;
    stDiagnosisEntity diagnosisEntity;
    stDentalInitialEntity dentalInitialEntity;
    stTrackJawEntity trackJawEntity;
};

struct stCaseRawData : STResBase
{
    stCaseInfo caseInfo;
    stRecipeEntity recipe;
    stDentalForPrepare dentalForPrepare;
    stDentalForDesign dentalForDesign;
    stDiagnosisEntity diagnosisEntity;
    stTrackJawEntity trackJawEntity;
};

// One treatment of a version; every field is text ("number as text" fields hold the decimal
// text of the reply's integer, "0" when it lacks one).
struct STTreatmentEntity
{
    QString caseCurrentStage;
    QString caseId;
    QString checkTag;
    QString confirmTag;
    QString createDate;
    QString iprFile;
    QString modifyPath;
    QString path;
    QString patientId;
    QString presenterCheckTag;
    QString productIns;
    QString remark;
    QString thirdModelPath;
    QString treatmentId;
    QString treatmentName;
    QString treatmentPath;
    QString treatmentSource;
    QString treatmentStage;
    QString treatmentStep;
    QString treatmentVersion;
    QString treatmentVersionMain;
    QString treatmentVersionMinor;
    QString updateDate;
    QString userId;
    QString userType;
};

// One treatment version of a case's treatment tree.
struct STTreatmentEntityListResults
{
    int32_t confirmTag = 0;
    int32_t treatmentVersionMain = 0;
    std::vector<STTreatmentEntity> treatmentEntityList;
};

// The retainer recipe of a case. retainer9 sits between retainer6 and retainer7.
struct stRetainerRecipe
{
    int32_t item1 = 0;
    int32_t retainer2 = 0;
    int32_t retainer3 = 0;
    int32_t retainer4 = 0;
    int32_t retainer5 = 0;
    int32_t retainer6 = 0;
    int32_t retainer9 = 0;
    int32_t retainer7 = 0;
    int32_t retainer8 = 0;
    QString retainer8Tooth;
    QString item12;
};

// One production order; every field is text named after its JSON key. "Number" fields hold
// the decimal text of the reply's integer ("0" when it lacks one), the others the string.
struct STOrderInfo
{
    QString address;
    QString attachment;
    QString bracketGroove;
    QString bracketHook;
    QString bracketModel;
    QString bracketSeries;
    QString buccalTube;
    QString caseId;
    QString chargeType;
    QString clinicName;
    QString currentTotal;
    QString cuttingBuckle;
    QString doctorName;
    QString endStep;
    QString lowerJawNumber;
    QString lowerJawStride;
    QString lowerTemplateNumber;
    QString lowerTemplateStride;
    QString membraneAppliance;
    QString membraneRetainer;
    QString membraneTemplate;
    QString orderProduceId;
    QString orderRemark;
    QString orderStage;
    QString orderType;
    QString patientId;
    QString patientName;
    QString productModel;
    QString productSpecification;
    QString productType;
    QString receiver;
    QString referencePicture;
    QString requestTag;
    QString salesmanName;
    QString specialNote;
    QString startStep;
    QString stepTotal;
    QString technicianName;
    QString telephone;
    QString towingHook;
    QString upperJawNumber;
    QString upperJawStride;
    QString upperTemplateNumber;
    QString upperTemplateStride;
    QString urgentTag;
    QString treatmentId;
    QString factoryId;
};

// The production orders of a case.
struct STOrderInfoResults : STResBase
{
    std::vector<STOrderInfo> orders;
};
