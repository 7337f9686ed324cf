#pragma once
// A complete, realistic sample case built from the system's own classes: jaw scans and gums,
// 28 crowns along a typical adult arch with gum lines, borders and reference features, and
// the image measures (cephalometric landmarks, face proportion and profile, mid plane).
// Later steps (plan, appliances) add their own Build and Write steps here.

#include <cstdint>
#include <memory>
#include <string>

class mVModel;

struct mVSampleCaseOptions
{
    // Seeds the small landmark jitter; the geometry is fixed.
    uint32_t seed = 1;
    // Samples along the arch and across the ridge of each jaw scan (faces about
    // 2 x arch x ridge); the gums use a quarter of each.
    int jawArchSamples = 160;
    int jawRidgeSamples = 24;
    // Rings from the cusp to the cervix and samples around each crown (faces about
    // 2 x rings x ring).
    int crownRings = 10;
    int crownRingSamples = 24;

    // Two jaws of about 300k faces and 28 crowns of about 20k faces, for timing.
    static mVSampleCaseOptions Heavy();
    // Small meshes, for tests that need the case's structure rather than its detail.
    static mVSampleCaseOptions Light();
};

class mVSampleCase
{
public:
    static constexpr const char* PatientNo = "20240917";
    static constexpr const char* PatientName = "Sample";
    static constexpr const char* CaseNo = "C0001";

    // The case in memory: case record, jaws (frames set), gums, teeth, measures and the two
    // plans of mVSamplePlans.
    static std::unique_ptr<mVModel> Build(const mVSampleCaseOptions& options);

    // Writes the local case folder root/<PatientNo>-<PatientName>/<CaseNo>/ with
    // "<PatientNo>-<CaseNo>.mvd" and ".mvm", the jaw scans "upperJaw.stl" and
    // "lowerJaw.stl", the eleven photos (mVSamplePhotos), the jaw-motion file
    // "<PatientNo>-<CaseNo>.mvj" (mVSampleTrackJaw), every plan as
    // "<PatientNo>-<CaseNo>-<plan id>.mvp", and the follow-up scan (WriteFollowUp). Returns the
    // case folder, empty when any file could not be written.
    static std::string WriteCaseFolder(const mVModel& model, const std::string& root);

    // The model and measure file paths inside a case folder.
    static std::string ModelPath(const std::string& caseFolder);
    static std::string MeasurePath(const std::string& caseFolder);

    // A follow-up scan of the case for progress monitoring, in caseFolder/followup/: the
    // model file "<PatientNo>-<CaseNo>-followup.mvd" (the case's jaws and gums, every tooth
    // moved by FollowUpShift, the ids kept) and the scans "upperScan.stl" and "lowerScan.stl"
    // (each jaw with its moved teeth). WriteCaseFolder writes it too. False when a file could
    // not be written.
    static bool WriteFollowUp(const mVModel& model, const std::string& caseFolder);
    static std::string FollowUpModelPath(const std::string& caseFolder);
    static std::string FollowUpScanPath(const std::string& caseFolder, bool upper);
    // The translation of every tooth between the case and its follow-up, in mm.
    static constexpr double FollowUpShift[3] = {0.2, -0.3, 0.0};
};
