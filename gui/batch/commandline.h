#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The workbench's command line:
//   strukta [--workspace DIR] [FILE.xml]
//   strukta --batch FILE.xml [--analysis|--optimize] [--picture OUT.png] [--summary OUT.json]
//           [--screenshot OUT.png] [--history OUT.png|OUT.svg]
//           [--export-design FILE.svg|.dxf|.stl ... [--smooth]] [--save-project OUT.xml]
//           [--workspace DIR] [--timeout SECONDS] [optimization parameters]
// Without --analysis and --optimize the outputs are written from the results saved in the
// project, without a run.
// The optimization parameters are --volume-fraction, --evolution-rate, --filter-radius,
// --tolerance, --max-iterations and --keep-load-plates / --no-keep-load-plates.
// The optimization parameters are the fields of the parameters dialog. Their ranges are the
// dialog's, narrowed to what the engine runs with (ratios strictly between 0 and 1, a radius
// above 0, 1 to 999 iterations), so that a value the run would fail on is refused at once;
// values are taken at the dialog's precision. Ratios are given as fractions (0.4) or in per
// cent (40%).
class CommandLine {
public:
    // Optimization parameters given on the command line; an unset one keeps the dialog's value.
    struct Parameters {
        std::optional<double> volumeFraction; // fraction of the design domain, 0 to 1
        std::optional<double> evolutionRate;  // fraction of the volume per iteration, 0 to 1
        std::optional<double> filterRadius;   // metres
        std::optional<double> tolerance;      // convergence tolerance, a fraction, 0 to 1
        std::optional<int> maxIterations;
        std::optional<bool> keepLoadPlates; // plates at loads and supports stay
        // Mirror symmetry through the centre of the structure: 1 about a vertical axis ("x"),
        // 2 about a horizontal one ("y"), 3 both ("xy"), 0 none.
        std::optional<int> symmetry;
        bool any() const {
            return volumeFraction || evolutionRate || filterRadius || tolerance || maxIterations ||
                   keepLoadPlates || symmetry;
        }
    };

    struct Options {
        QString project;       // the project file (batch or not), empty when none
        bool batch = false;    // --batch
        bool optimize = false; // --optimize rather than --analysis
        QString picture;       // --picture OUT.png, empty when not asked
        QString screenshot;    // --screenshot OUT.png: the window with the legend beside it
        QString history;       // --history OUT.png|OUT.svg: the history plot (optimization)
        QStringList designs;   // each --export-design FILE (.svg, .dxf or .stl)
        bool smooth = false;   // --smooth: the designs' smoothed outline rather than the exact one
        QString summary;       // --summary OUT.json, empty when not asked
        QString saveProject;   // --save-project OUT.xml: the project with the run's results
        QString workspace;     // --workspace DIR, empty for the default
        int timeoutSeconds = 3600;
        Parameters parameters;
        // Neither --analysis nor --optimize: the outputs come from the results saved in the
        // project.
        bool fromSavedResults = false;

        // When exitCode is 0 or more the program prints message (to standard output for 0, to
        // standard error otherwise) and ends with exitCode instead of starting.
        int exitCode = -1;
        QString message;
    };

    // The ranges of the dialog's fields as the command line takes them.
    static constexpr double MaxFilterRadius = 1000;
    static constexpr int MaxIterations = 999;
    static constexpr int MaxTimeoutSeconds = 7 * 24 * 3600;

    // True when the raw arguments ask for the batch mode, the help or the version: nothing that
    // needs a display (checked before the application object exists, so that the offscreen
    // platform can be chosen).
    static bool needsNoDisplay(int argc, char** argv);

    // Reads the whole command line, the program name first. --help and --version come back as
    // a message with exit code 0, every error as a message with exit code 1.
    static Options parse(const QStringList& arguments);
};
