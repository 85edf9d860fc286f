#include "RemoteSurfaceModel/Commands/RemoteControlDraft.hpp"

#include "RemoteWireProtocol/WireColorGrading.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk {
namespace {

using GradingDraft = RemoteControlDraft<WireColorGrading>;

WireColorGrading gradingWith(double contrast, double saturation = 0) {
    WireColorGrading grading;
    grading.contrast = contrast;
    grading.saturation = saturation;
    return grading;
}

ControllerInstant at(double seconds) {
    return ControllerInstant(seconds);
}

TEST(RemoteControlDraft, ANewDraftShowsTheReport) {
    const GradingDraft draft(gradingWith(0.2));
    EXPECT_EQ(draft.value(), gradingWith(0.2));
    EXPECT_EQ(draft.lastReport(), gradingWith(0.2));
    EXPECT_FALSE(draft.hasEdits());
}

TEST(RemoteControlDraft, AReportReleasesOrKeepsAHeldEdit) {
    struct Case {
        const char* what;
        double reported;
        double reportAt;
        double shown;
        bool held;
    };
    // The operator set contrast to 0.5 at t=10 on a device that reported 0.
    const Case cases[] = {
        {"caught up", 0.5, 11, 0.5, false},
        {"not yet caught up", 0.3, 12.9, 0.5, true},
        {"hold over", 0.3, 13, 0.3, false},
    };
    for (const Case& c : cases) {
        GradingDraft draft(gradingWith(0));
        draft.edit(&WireColorGrading::contrast, 0.5, at(10));
        draft.applyReport(&WireColorGrading::contrast, gradingWith(c.reported, 0.7), at(c.reportAt));
        EXPECT_EQ(draft.value().contrast, c.shown) << c.what;
        EXPECT_EQ(draft.isHeld(&WireColorGrading::contrast), c.held) << c.what;
        EXPECT_EQ(draft.lastReport(), gradingWith(c.reported, 0.7)) << c.what;
        // A field without an edit always shows the report.
        draft.applyReport(&WireColorGrading::saturation, gradingWith(c.reported, 0.7), at(c.reportAt));
        EXPECT_EQ(draft.value().saturation, 0.7) << c.what;
    }
}

TEST(RemoteControlDraft, ExpiredEditsFallBackToTheLastReport) {
    GradingDraft draft(gradingWith(0));
    draft.edit(&WireColorGrading::contrast, 0.5, at(10));
    draft.edit(&WireColorGrading::saturation, 0.4, at(12));
    draft.applyReport(&WireColorGrading::contrast, gradingWith(0.1, 0.2), at(11));
    EXPECT_EQ(draft.value(), gradingWith(0.5, 0.4));

    draft.expireEdits(at(13));
    EXPECT_EQ(draft.value(), gradingWith(0.1, 0.4));
    EXPECT_FALSE(draft.isHeld(&WireColorGrading::contrast));
    EXPECT_TRUE(draft.isHeld(&WireColorGrading::saturation));

    // A later edit expires what is due first.
    draft.edit(&WireColorGrading::gamma, 2.0, at(15.5));
    EXPECT_EQ(draft.value().saturation, 0.2);
    EXPECT_EQ(draft.value().gamma, 2.0);
}

TEST(RemoteControlDraft, FieldsOfOtherTypesAndNaN) {
    RemoteControlDraft<WireVFXSettings> draft{WireVFXSettings{}};
    draft.edit(&WireVFXSettings::backgroundColor, WireColorRGBA{1, 0, 0, 1}, at(0));
    draft.edit(&WireVFXSettings::markersEnabled, true, at(0));
    WireVFXSettings report;
    report.backgroundColor = WireColorRGBA{1, 0, 0, 1};
    draft.applyReport(&WireVFXSettings::backgroundColor, report, at(1));
    draft.applyReport(&WireVFXSettings::markersEnabled, report, at(1));
    EXPECT_FALSE(draft.isHeld(&WireVFXSettings::backgroundColor));
    EXPECT_TRUE(draft.isHeld(&WireVFXSettings::markersEnabled));
    EXPECT_TRUE(draft.value().markersEnabled);

    // An edit to a value that is no number never counts as caught up.
    GradingDraft grading(gradingWith(0));
    grading.edit(&WireColorGrading::contrast, std::nan(""), at(0));
    WireColorGrading nanReport;
    nanReport.contrast = std::nan("");
    grading.applyReport(&WireColorGrading::contrast, nanReport, at(1));
    EXPECT_TRUE(grading.isHeld(&WireColorGrading::contrast));
}

}  // namespace
}  // namespace vesk
