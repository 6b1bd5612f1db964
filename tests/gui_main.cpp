// Entry of the widget tests: one QApplication for the whole program, then
// GoogleTest. The platform plugin comes from QT_QPA_PLATFORM (offscreen in CTest).
#include "platform/Platform.h"
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vardel::platform::TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
