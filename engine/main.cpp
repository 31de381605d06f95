/*
 * Program entry. One argument analyses a model file, and two arguments run an optimization with a
 * parameter file. After checking the argument count and that the files exist, it prints a banner,
 * reads the equation order from the environment, and runs. It then prints a closing box and
 * returns the run's result as the exit status.
 */
#include "analysistask.h"
#include "fatalerror.h"
#include "optimizer/optimizer.h"
#include "runcontrol.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// TOPAX_EQUATION_ORDER=plain numbers the equations in node table order instead of the
// profile-reducing order, to compare the two; the results are the same to round-off.
EquationOrder equationOrderFromEnvironment() {
    const char* value = std::getenv("TOPAX_EQUATION_ORDER");
    // An unset variable, or any value other than exactly "plain", gives the profile order.
    return value && std::string_view(value) == "plain" ? EquationOrder::Plain
                                                       : EquationOrder::Profile;
}

int runAnalysis(const std::string& modelFile, EquationOrder order) {
    CAnalysisTask task(modelFile);
    task.model().equationOrder = order;
    return task.run();
}

int runOptimization(const std::string& modelFile, const std::string& parameterFile,
                    EquationOrder order) {
    COptimizer optimizer(modelFile, parameterFile);
    optimizer.setEquationOrder(order);
    return optimizer.run();
}

void printOpeningBanner() {
    std::printf("\n*******************************\n");
    std::printf(" %s\n", VersionText);
    std::printf("*******************************\n\n");
}

void printClosingBox() {
    static constexpr const char* lines[] = {
        "*******************************", "*  TOPAX 1.2 Beta             *",
        "*  BESO topology optimization *", "*  with the Strukta workbench *",
        "*  Northfold structural tools *", "*  Questions: see README.md   *",
        "*******************************",
    };
    std::printf("\n");
    for (const char* line : lines)
        std::printf("%s\n", line);
}

} // namespace

int main(int argc, char** argv) {
    // argc includes the program name, so 2 means one user argument (mode 1) and 3 means two (mode
    // 2). Any other count gives mode 0.
    const int mode = argc == 2 ? 1 : argc == 3 ? 2 : 0;
    if (mode == 0)
        FatalError("Command usage error: number of command line arguments incorrect.");
    const std::string modelFile = argv[1];
    if (!fileExists(modelFile))
        FatalError("Command usage error: named model file does not exist.");
    // With one argument the parameter file is an empty string that is never used.
    const std::string parameterFile = mode == 2 ? argv[2] : "";
    if (mode == 2 && !fileExists(parameterFile))
        FatalError("Command usage error: named parameter file does not exist.");

    printOpeningBanner();
    // Flushed so the banner comes before anything the run prints.
    std::fflush(stdout);
    const EquationOrder order = equationOrderFromEnvironment();
    const int result = mode == 1 ? runAnalysis(modelFile, order)
                                 : runOptimization(modelFile, parameterFile, order);
    // The closing box is printed whatever result the run returned.
    printClosingBox();
    return result;
}
