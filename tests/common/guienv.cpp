/*
 * Creates one offscreen QGuiApplication before any test runs and deletes it after all have run,
 * through a GoogleTest global environment that InstallGuiEnvironment registers.
 */
#include "common/guienv.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace plavoro::test {

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they are static to outlive it.
        static int argc = 1;
        static char name[] = "plavoro-test";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QGuiApplication* app_ = nullptr;
};

} // namespace

bool InstallGuiEnvironment() {
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
    return true;
}

} // namespace plavoro::test
