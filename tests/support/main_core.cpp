// Test entry for logic tests: a QCoreApplication, no window system.
#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    // Tests run offscreen and unattended unless a test asks otherwise for itself; nobody is
    // there to answer a dialog.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("DOZIZID_UNATTENDED"))
        qputenv("DOZIZID_UNATTENDED", "1");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
