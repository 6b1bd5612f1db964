#include "app/Application.h"

int main(int argc, char **argv)
{
    return vardel::StartApplication(argc, argv);
}
