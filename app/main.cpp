// Placeholder entry until the application shell lands.
#include "platform/Platform.h"

int main(int argc, char **argv)
{
    vardel::platform::TGuardedApplication app(argc, argv);
    return 0;
}
