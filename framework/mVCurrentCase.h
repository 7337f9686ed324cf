#pragma once
// The process-wide record of the case on screen: identifiers and names, state tags, file
// addresses, the folder of a case opened from disk and the clinical photos. The program's
// main window fills it when it opens a case; the case tab and the pages read it. The field
// order is fixed: the program reads and writes some fields in place. GUI thread only.

#include "framework/mVAssemblyExport.h"
#include "framework/mVCaseImageType.h"
#include "kit/mV.h"

#include <QDir>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <vector>

struct stCaseRawData;
class mVImage;

class MV_ASSEMBLY_EXPORT mVCurrentCase
{
public:
    // Everything the record holds at one moment, photos included (as values that share their
    // pixels with the record's): what Restore puts back whole.
    class Snapshot
    {
        friend class mVCurrentCase;
        Snapshot() = default;

        bool m_online = true;
        QDir m_caseRoot;
        std::vector<QString> m_texts;
        QMap<mV::CaseImageType, QPixmap> m_photos;
    };

    static mVCurrentCase* GetInstance();

    ~mVCurrentCase();
    mVCurrentCase(const mVCurrentCase&) = delete;
    mVCurrentCase& operator=(const mVCurrentCase&) = delete;

    void SetFromOnline(bool online) { m_online = online; }
    bool IsFromOnline() const { return m_online; }
    const QDir& GetCaseRoot() const { return m_caseRoot; }
    // Adopts a local case folder: clears the online flag, takes the folder's name as CaseNo
    // and splits the parent folder's name at its last '-' into PatientNo and PatientName
    // (a warning without a '-' keeps both). Nothing is checked on disk.
    void SetCaseRoot(const QString& path);
    // The names SetCaseRoot takes from a local case folder, without adopting it: the folder's
    // name as caseNo, the parent folder's name split at its last '-' into patientNo and
    // patientName. False without a '-'; patientNo and patientName are then left as they are.
    static bool SplitCaseRoot(const QString& path, QString& caseNo, QString& patientNo,
                              QString& patientName);
    // Where a local case folder keeps its case file of that type:
    // "<root>/<patientNo>-<caseNo>.<ext>".
    static QString CaseFilePathName(const QString& root, const QString& patientNo,
                                    const QString& caseNo, mV::FileType type);

    const QString& GetPatientNo() const { return m_patientNo; }
    void SetPatientNo(const QString& value) { m_patientNo = value; }
    const QString& GetCaseNo() const { return m_caseNo; }
    void SetCaseNo(const QString& value) { m_caseNo = value; }
    const QString& GetPatientName() const { return m_patientName; }
    void SetPatientName(const QString& value) { m_patientName = value; }
    const QString& GetApproval() const { return m_approval; }
    void SetApproval(const QString& value) { m_approval = value; }
    const QString& GetPlanId() const { return m_planId; }
    void SetPlanId(const QString& value) { m_planId = value; }
    const QString& GetRecipeType() const { return m_recipeType; }
    void SetRecipeType(const QString& value) { m_recipeType = value; }
    const QString& GetUpperModelUrl() const { return m_upperModelUrl; }
    void SetUpperModelUrl(const QString& value) { m_upperModelUrl = value; }
    const QString& GetLowerModelUrl() const { return m_lowerModelUrl; }
    void SetLowerModelUrl(const QString& value) { m_lowerModelUrl = value; }
    const QString& GetJawLowerTrackUrl() const { return m_jawLowerTrackUrl; }
    void SetJawLowerTrackUrl(const QString& value) { m_jawLowerTrackUrl = value; }
    const QString& GetJawUpperUrl() const { return m_jawUpperUrl; }
    void SetJawUpperUrl(const QString& value) { m_jawUpperUrl = value; }
    const QString& GetDoctorName() const { return m_doctorName; }
    void SetDoctorName(const QString& value) { m_doctorName = value; }
    const QString& GetCaseCurrentStage() const { return m_caseCurrentStage; }
    void SetCaseCurrentStage(const QString& value) { m_caseCurrentStage = value; }
    const QString& GetCaseId() const { return m_caseId; }
    void SetCaseId(const QString& value) { m_caseId = value; }
    const QString& GetTreatmentVersionMain() const { return m_treatmentVersionMain; }
    void SetTreatmentVersionMain(const QString& value) { m_treatmentVersionMain = value; }

    // The photos, owned by the record; lent to the caller.
    const QMap<mV::CaseImageType, QPixmap*>& GetPhoto() const { return m_photos; }
    // Null when the type has no photo.
    QPixmap* GetPhoto(mV::CaseImageType type) const;

    // Paths inside the case folder ("<root>/<name>").
    QString GetModelPathName() const;
    QString GetMeasurePathName() const;
    QString GetFaceModelPathName() const;
    QString GetRawSTLPathName(bool upper) const;
    QString GetRefinedSTLPathName(bool upper) const;
    // A type outside 1..11 gives "<root>/".
    QString GetPhotoPathName(mV::CaseImageType type) const;

    bool IsSameCase(const QString& patientNo, const QString& caseNo) const;
    // Both jaw-motion addresses are set.
    bool IsShowTrackBtn() const;

    // From the server when the online flag is set, else from the case folder; true when all
    // eleven kinds are then present. A failed photo query changes nothing but a warning that
    // says so. Photos that cannot be downloaded (a full disk, a failed transfer) or read are
    // named in one warning, each with its cause (here and below).
    bool LoadCasePhoto();
    // Downloads the photos whose addresses the record holds; true when all eleven are present.
    bool LoadCasePhotoFromRaw(const stCaseRawData& data);
    // Downloads the photos of a map keyed by the server's "photo%1" keys.
    void SetMonitorPhotos(const QMap<QString, QString>& photos);
    // A new image of that photo (the caller owns it); null without one.
    mVImage* LoadCaseImage(mV::CaseImageType type) const;
    // Sets the online flag and deletes every photo; the other fields stay.
    void Reset();
    // What the record holds now; the record is left as it is.
    Snapshot MakeSnapshot() const;
    // Puts back every field and photo of snapshot; the photos held until then are deleted.
    void Restore(const Snapshot& snapshot);

private:
    mVCurrentCase();

    bool LoadCasePhotoOnline();
    bool LoadCasePhotoOffline();
    // Downloads and stores the photos; warns once about those that did not arrive or read.
    void DownloadPhotos(const QMap<mV::CaseImageType, QString>& urls);
    // Takes ownership of photo.
    void StorePhoto(mV::CaseImageType type, QPixmap* photo);
    // Every text field, in the record's order: what a snapshot keeps besides the flag, the
    // folder and the photos.
    static const std::vector<QString mVCurrentCase::*>& TextFields();

    bool m_online = true;
    QDir m_caseRoot;
    QString m_patientNo;
    QString m_caseNo;
    QString m_patientName;
    QString m_approval;
    QString m_planId;
    QString m_recipeType;
    QString m_upperModelUrl;
    QString m_lowerModelUrl;
    QString m_jawLowerTrackUrl;
    QString m_jawUpperUrl;
    QString m_doctorName;
    QString m_caseCurrentStage;
    QString m_caseId;
    QString m_treatmentVersionMain;
    QMap<mV::CaseImageType, QPixmap*> m_photos; // owned
};
