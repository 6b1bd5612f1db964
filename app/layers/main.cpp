#include "app/layers/layers_cli.h"

int main(int argc, char **argv)
{
    return vardel::cli::RunLayersCommand(argc, argv);
}
