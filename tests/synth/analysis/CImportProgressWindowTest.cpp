#include "synth/analysis/CImportProgressWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/os/RecordingImportFeedback.h"
#include "synth/analysis/CAlert.h"

TEST(CImportProgressWindow, OpensAtFiveAndShowsFiveToNinetyFive) {
    RecordingImportFeedback log;
    {
        CImportProgressWindow window(&log);
        EXPECT_EQ(window.value(), 5);
        const struct {
            float percent;
            int shown;
        } cases[] = {{0.0f, 5}, {2.0f, 5}, {50.7f, 50}, {99.9f, 95}, {100.0f, 95}, {-3.0f, 5}, {NAN, 5}};
        for (const auto& c : cases) {
            window.setProgress(c.percent);
            EXPECT_EQ(window.value(), c.shown) << c.percent;
        }
        const CImportProgressWindow::Rect bar = window.barBounds();
        EXPECT_EQ(bar.top, 60);
        EXPECT_EQ(bar.right, 290);
    }
    const std::vector<std::string> events = log.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "open Import Audio Sample|Analysing sample, please wait...");
    EXPECT_EQ(events.back(), "close");
    EXPECT_EQ(log.values(), (std::vector<int>{5, 5, 5, 50, 95, 95, 5, 5}));
}

TEST(CAlert, ShowsTheMessageCutTo255Characters) {
    RecordingImportFeedback log;
    CAlert alert(&log);
    alert.showAlert("Unsupported file format.\n");
    alert.showAlert(std::string(300, 'x').c_str());
    alert.showAlert(nullptr);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"alert Unsupported file format.\n",
                                                      "alert " + std::string(255, 'x'), "alert "}));
}
