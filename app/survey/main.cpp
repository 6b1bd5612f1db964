#include "app/survey/survey_cli.h"

int main(int argc, char **argv)
{
    return vardel::cli::RunSurveyCommand(argc, argv);
}
