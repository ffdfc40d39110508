// The ground of the window tests: the program as main() builds it, in English, its main window
// shown and active, with the scripted answers in place of the user's dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/window_program.h"
#include "i18n/language_manager.h"
#include "support/scripted_prompts.h"
#include "widgets/timeline_panel.h"

namespace tarvex::test {

class ShownProgramTest : public testing::Test {
  protected:
    // `beforeWindow` runs on the program before its main window is made.
    void StartProgram(const std::function<void(WindowProgram&)>& beforeWindow = {}) {
        program_ = std::make_unique<WindowProgram>();
        QString language = "english";
        program_->Language().Initialize(program_->Language().GetProgramFolder(), language);
        if (beforeWindow)
            beforeWindow(*program_);
        window_ = &program_->MakeWindow();
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        timeline_ = window_->findChild<TimelinePanel*>();
        ASSERT_NE(timeline_, nullptr);
    }
    void TearDown() override {
        window_ = nullptr;
        program_.reset();
    }

    test::ScriptedPrompts prompts_;
    std::unique_ptr<WindowProgram> program_;
    MainWindow* window_ = nullptr;
    TimelinePanel* timeline_ = nullptr;
};

}  // namespace tarvex::test
