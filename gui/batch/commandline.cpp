/*
 * Turns the program's arguments into CommandLine::Options. parse registers the flag options and
 * the ValueOptions table with a QCommandLineParser and answers help, version or parser errors with
 * an exit code and message. readValues then converts and range-checks each given value, and
 * combinationError checks which options may go together. The first problem found ends the reading
 * and becomes exit code 1 with the usage text appended. needsNoDisplay is separate: it compares
 * raw argv entries and needs no parser.
 */
#include "batch/commandline.h"

#include "design_export/designwriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Appended by fail after every error message; --help shows the parser's generated help instead.
const char* const Usage =
    "usage: strukta [--workspace DIR] [FILE.xml]\n"
    "       strukta --batch FILE.xml [--analysis|--optimize] [--picture OUT.png] "
    "[--summary OUT.json]\n"
    "               [--screenshot OUT.png] [--history OUT.png|OUT.svg]\n"
    "               [--export-design FILE.svg|.dxf|.stl [--smooth]] [--save-project OUT.xml]\n"
    "               [--workspace DIR] [--timeout SECONDS] [--volume-fraction F] "
    "[--evolution-rate F]\n"
    "               [--filter-radius M] [--tolerance F] [--max-iterations N]\n"
    "               [--keep-load-plates|--no-keep-load-plates] [--symmetry x|y|xy]";

// Set as the application description at the head of the --help text.
const char* const Description =
    "Strukta, a workbench for two-dimensional topology optimization by bi-directional\n"
    "evolutionary structural optimization. Without --batch it opens its window, with FILE.xml\n"
    "loaded when given.\n"
    "\n"
    "The batch mode runs the project without a display, as \"Carry out FEA\" (--analysis) or\n"
    "\"Start TOPAX\" (--optimize) would with the parameters dialog's values, changed by the\n"
    "options below. Without --analysis and --optimize it writes the outputs asked for from the\n"
    "results saved in FILE.xml, without running the engine. Ratios are fractions (0.4) or per\n"
    "cent (40%). Each batch run works in a\n"
    "fresh private workspace under the temporary directory, removed when it ends, unless\n"
    "--workspace names one. It prints one line per iteration and the outcome, and exits with 0\n"
    "when it finished cleanly, with 2 when it finished with warnings (a lost load path, a\n"
    "nearly singular matrix, a mechanism; listed on standard error), or with 1 and the reason\n"
    "on standard error when it failed.";

// A command line option with a value, and the noun that names its value in messages.
struct ValueOption {
    // The long option name without dashes, used both to register the option and to look it up
    // again.
    const char* name;
    const char* valueName;
    // Used only when the parser reports the option's value as missing.
    const char* what; // "--picture needs <what>"
    const char* help;
};

// Each entry becomes a value option in parse. Table order also decides which option is named when
// a missing-value error text matches more than one.
const ValueOption ValueOptions[] = {
    {"picture", "OUT.png", "a file name", "Saves the canvas with the results as an image."},
    {"screenshot", "OUT.png", "a file name",
     "Saves the window with the canvas and the colour legend as an image."},
    {"history", "OUT.png|OUT.svg", "a file name",
     "Saves the history plot of an optimization as an image or an SVG drawing."},
    {"export-design", "FILE.svg|.dxf|.stl", "a file name",
     "Writes the design the run ends with as SVG, DXF or STL; may be given more than once."},
    {"summary", "OUT.json", "a file name",
     "Writes the project, parameters, outcome, iterations, final volume fraction and mean "
     "compliance, history, wall time and output paths as JSON."},
    {"save-project", "OUT.xml", "a file name",
     "Saves the project with the results of the run (its design, history and analysis)."},
    {"workspace", "DIR", "a directory",
     "Runs the engine in DIR (created if missing) instead of the workspace of the user or, in "
     "the batch mode, a private one; the engine's files stay there."},
    {"timeout", "SECONDS", "a number of seconds",
     "Ends a batch run whose engine runs longer than this (default 3600)."},
    {"volume-fraction", "F", "a fraction",
     "Objective volume fraction, between 0 and 1 (0% and 100%)."},
    {"evolution-rate", "F", "a fraction",
     "Evolutionary volume ratio, between 0 and 1 (0% and 100%)."},
    {"filter-radius", "M", "a length in metres", "Filter radius in metres, above 0, up to 1000."},
    {"tolerance", "F", "a fraction", "Convergence tolerance, between 0 and 1 (0% and 100%)."},
    {"max-iterations", "N", "a whole number", "Maximum number of iterations, 1 to 999."},
    {"symmetry", "x|y|xy", "x, y or xy",
     "A design mirror-symmetric about a vertical axis (x), a horizontal one (y) or both (xy), "
     "through the centre of the structure."},
};

// The options that set optimization parameters, the two keep-load-plates flags included;
// combinationError refuses each of them alongside --analysis.
const char* const ParameterOptions[] = {"volume-fraction",     "evolution-rate", "filter-radius",
                                        "tolerance",           "max-iterations", "keep-load-plates",
                                        "no-keep-load-plates", "symmetry"};

// The C locale and 12 significant digits print 1000 as "1000", with a point as separator whatever
// the user's locale.
QString number(double value) {
    return QLocale::c().toString(value, 'g', 12);
}

// The parameters dialog keeps two decimals: of per cent for ratios, of metres for lengths.
double dialogPrecision(double value, double unitsPerDecimal) {
    // With 1e4 (two decimals of per cent), 0.123456 becomes round(1234.56) / 1e4 = 0.1235, that is
    // 12.35%.
    return std::round(value * unitsPerDecimal) / unitsPerDecimal;
}

// Reads a ratio given as a fraction ("0.4") or in per cent ("40%"); the engine takes it strictly
// between 0 and 1.
std::optional<double> ratio(const QString& name, const QString& text, QString* error) {
    QString digits = text.trimmed();
    // "40%" sets percent and leaves "40", which becomes 0.4 below.
    const bool percent = digits.endsWith(QLatin1Char('%'));
    if (percent)
        digits.chop(1);
    bool ok = false;
    // The C locale accepts only a decimal point, so "0,4" fails in every locale. The second trim
    // allows "40 %".
    double value = QLocale::c().toDouble(digits.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) {
        *error =
            QStringLiteral("--%1 needs a fraction such as 0.4 or 40%, not \"%2\"").arg(name, text);
        return std::nullopt;
    }
    if (percent)
        value /= 100;
    // The range is checked after scaling, so both "1" and "100%" are refused.
    if (value <= 0 || value >= 1) {
        *error =
            QStringLiteral("--%1 %2 is outside the range 0 to 1 (0% to 100%), both ends excluded")
                .arg(name, text);
        return std::nullopt;
    }
    // A value inside the range can still round to an end at the dialog's precision. 0.00004 gives
    // round(0.4) = 0 and 0.99996 gives round(9999.6) = 10000, that is 1; both are refused. Values
    // that round elsewhere are returned unrounded.
    if (dialogPrecision(value, 1e4) <= 0 || dialogPrecision(value, 1e4) >= 1) {
        *error =
            QStringLiteral("--%1 %2 is finer than the parameters dialog's 0.01%").arg(name, text);
        return std::nullopt;
    }
    return value;
}

std::optional<double> length(const QString& name, const QString& text, double max, QString* error) {
    bool ok = false;
    // Lengths take no per-cent form; the value is metres as written.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) {
        *error = QStringLiteral("--%1 needs a length in metres, not \"%2\"").arg(name, text);
        return std::nullopt;
    }
    // The maximum itself is allowed, 0 is not.
    if (value <= 0 || value > max) {
        *error = QStringLiteral("--%1 %2 is outside the range 0 to %3 m, 0 excluded")
                     .arg(name, text, number(max));
        return std::nullopt;
    }
    // Only the lower end can round away here: 0.004 gives round(0.4) = 0 and is refused, while
    // 0.005 rounds to 0.01 and passes.
    if (dialogPrecision(value, 1e2) <= 0) {
        *error =
            QStringLiteral("--%1 %2 is finer than the parameters dialog's 0.01 m").arg(name, text);
        return std::nullopt;
    }
    return value;
}

std::optional<int> whole(const QString& name, const QString& text, int min, int max,
                         QString* error) {
    bool ok = false;
    // Read as a long long so that a number too large for int, such as 99999999999, is reported as
    // out of range rather than as not a number. The cast to int comes only after the range check.
    const qlonglong value = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (!ok) {
        *error = QStringLiteral("--%1 needs a whole number, not \"%2\"").arg(name, text);
        return std::nullopt;
    }
    if (value < min || value > max) {
        *error = QStringLiteral("--%1 %2 is outside the range %3 to %4")
                     .arg(name, text)
                     .arg(min)
                     .arg(max);
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Reads the values of the options; the first problem goes to *error.
void readValues(const QCommandLineParser& parser, CommandLine::Options& options, QString* error) {
    CommandLine::Parameters& parameters = options.parameters;
    options.picture = parser.value(QStringLiteral("picture"));
    options.summary = parser.value(QStringLiteral("summary"));
    options.screenshot = parser.value(QStringLiteral("screenshot"));
    options.history = parser.value(QStringLiteral("history"));
    // values collects every occurrence, since --export-design may be given more than once.
    options.designs = parser.values(QStringLiteral("export-design"));
    options.smooth = parser.isSet(QStringLiteral("smooth"));
    // Each design name must end in a known format; the first that does not is reported before
    // anything else is read.
    for (const QString& design : options.designs) {
        if (DesignWriter::formatOf(design) == DesignWriter::Unknown) {
            *error = QStringLiteral("--export-design: %1 does not end in .svg, .dxf or .stl")
                         .arg(design);
            return;
        }
    }
    options.workspace = parser.value(QStringLiteral("workspace"));
    options.saveProject = parser.value(QStringLiteral("save-project"));
    // A given option with an empty value is refused here because elsewhere an empty name means the
    // output was not asked for.
    for (const char* name :
         {"picture", "screenshot", "history", "summary", "workspace", "save-project"}) {
        if (parser.isSet(QLatin1String(name)) && parser.value(QLatin1String(name)).isEmpty()) {
            *error = QStringLiteral("--%1 needs a non-empty name").arg(QLatin1String(name));
            return;
        }
    }
    const auto value = [&parser](const char* name) { return parser.value(QLatin1String(name)); };
    const auto given = [&parser](const char* name) { return parser.isSet(QLatin1String(name)); };
    // The timeout is read apart from the read helper and stops the reading as soon as it fails.
    if (given("timeout")) {
        const std::optional<int> seconds = whole(QStringLiteral("timeout"), value("timeout"), 1,
                                                 CommandLine::MaxTimeoutSeconds, error);
        if (!seconds)
            return;
        options.timeoutSeconds = *seconds;
    }
    // Each given value is read; the first that cannot be used ends the reading.
    const auto read = [&](const char* name, auto& field, auto reader) {
        // Once *error holds a message, later options are skipped, so the first problem is the one
        // reported.
        if (!error->isEmpty() || !given(name))
            return;
        field = reader(QLatin1String(name), value(name));
    };
    // Captures the error pointer so that ratio fits the two-argument reader the read helper calls.
    const auto fraction = [error](const QString& name, const QString& text) {
        return ratio(name, text, error);
    };
    read("volume-fraction", parameters.volumeFraction, fraction);
    read("evolution-rate", parameters.evolutionRate, fraction);
    read("tolerance", parameters.tolerance, fraction);
    read("filter-radius", parameters.filterRadius,
         [error](const QString& name, const QString& text) {
             return length(name, text, CommandLine::MaxFilterRadius, error);
         });
    // Both flags together are refused. With only one given, keepLoadPlates is true for
    // --keep-load-plates and false for --no-keep-load-plates; with neither, it keeps its default.
    if (given("keep-load-plates") && given("no-keep-load-plates")) {
        *error = QStringLiteral("--keep-load-plates and --no-keep-load-plates exclude each other");
        return;
    }
    if (given("keep-load-plates") || given("no-keep-load-plates"))
        parameters.keepLoadPlates = given("keep-load-plates");
    read("symmetry", parameters.symmetry,
         [error](const QString& name, const QString& text) -> std::optional<int> {
             // The index in choices is the value stored: none 0, x 1, y 2, xy 3. "yx" also gives
             // 3, and case and spaces are ignored, so " XY " gives 3.
             const QString choice = text.trimmed().toLower();
             const QStringList choices{"none", "x", "y", "xy"};
             if (choices.contains(choice))
                 return int(choices.indexOf(choice));
             if (choice == QLatin1String("yx"))
                 return 3;
             *error = QStringLiteral("--%1 takes x, y or xy, not \"%2\"").arg(name, text);
             return std::nullopt;
         });
    read("max-iterations", parameters.maxIterations,
         [error](const QString& name, const QString& text) {
             return whole(name, text, 1, CommandLine::MaxIterations, error);
         });
}

// Why the combination of options cannot be run; empty when it can.
QString combinationError(const QCommandLineParser& parser, CommandLine::Options& options) {
    // Read from the parser rather than from options, since Options keeps only optimize.
    const bool analysis = parser.isSet(QStringLiteral("analysis"));
    // Without --batch only the window opens, so every batch-only option given is refused, the
    // first one in this list being named.
    if (!options.batch) {
        for (const char* name : {"analysis", "optimize", "picture", "screenshot", "history",
                                 "export-design", "smooth", "summary", "timeout", "save-project"}) {
            if (parser.isSet(QLatin1String(name)))
                return QStringLiteral("--%1 needs --batch").arg(QLatin1String(name));
        }
        if (options.parameters.any())
            return QStringLiteral("the optimization parameters need --batch and --optimize");
        return {};
    }
    if (options.project.isEmpty())
        return QStringLiteral("--batch needs a project file");
    if (analysis && options.optimize)
        return QStringLiteral("--analysis and --optimize exclude each other");
    // Without a run the outputs come from the results saved in the project.
    options.fromSavedResults = !analysis && !options.optimize;
    if (options.fromSavedResults) {
        if (options.parameters.any())
            return QStringLiteral("the optimization parameters need --optimize");
        // Reading saved results with no output named would do nothing at all, so it is refused.
        if (options.picture.isEmpty() && options.screenshot.isEmpty() &&
            options.history.isEmpty() && options.designs.isEmpty() && options.summary.isEmpty() &&
            options.saveProject.isEmpty())
            return QStringLiteral("--batch needs --analysis or --optimize, or the outputs to "
                                  "write from the project's saved results");
    }
    // A single analysis has no iterations, so it has no history to plot.
    if (analysis && !options.history.isEmpty())
        return QStringLiteral("--history needs --optimize");
    if (options.smooth && options.designs.isEmpty())
        return QStringLiteral("--smooth needs --export-design");
    if (analysis) {
        // Checked by name so the message names the offending option, the keep-load-plates flags
        // included.
        for (const char* name : ParameterOptions) {
            if (parser.isSet(QLatin1String(name)))
                return QStringLiteral("--%1 belongs to --optimize, not --analysis")
                    .arg(QLatin1String(name));
        }
    }
    return {};
}

} // namespace

// Each argument is compared whole, so only these exact spellings count; a value form such as
// "--batch=x" does not.
bool CommandLine::needsNoDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--batch", "--help", "-h", "--version"}) {
            if (qstrcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

CommandLine::Options CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QLatin1String(Description));
    // Only the long forms: "-picture" must not read as "-p -i -c ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                      QStringLiteral("Shows this help and exits.")});
    parser.addOption({QStringLiteral("version"), QStringLiteral("Shows the version and exits.")});
    parser.addOption(
        {QStringLiteral("batch"), QStringLiteral("Runs FILE.xml without a display and exits.")});
    parser.addOption(
        {QStringLiteral("analysis"), QStringLiteral("Batch: one finite element analysis.")});
    parser.addOption({QStringLiteral("optimize"), QStringLiteral("Batch: a whole optimization.")});
    parser.addOption({QStringLiteral("smooth"),
                      QStringLiteral("Exports the smoothed outline rather than the exact one.")});
    parser.addOption({QStringLiteral("keep-load-plates"),
                      QStringLiteral("Plates at loads and supports are never removed.")});
    parser.addOption({QStringLiteral("no-keep-load-plates"),
                      QStringLiteral("Plates at loads and supports may be removed.")});
    // Registered with a value name, so the parser requires a value after each of these options.
    for (const ValueOption& option : ValueOptions)
        parser.addOption({QLatin1String(option.name), QLatin1String(option.help),
                          QLatin1String(option.valueName)});
    parser.addPositionalArgument(QStringLiteral("FILE.xml"), QStringLiteral("The project."),
                                 QStringLiteral("[FILE.xml]"));

    Options options;
    // Sets exit code 1, appends the usage text and returns the options as they stand.
    const auto fail = [&options](const QString& reason) {
        options.exitCode = 1;
        options.message = reason + QLatin1Char('\n') + QLatin1String(Usage);
        return options;
    };

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // A one-letter name gets one dash, any longer one two: "-q" is shown as "-q", while
            // "-foo", read as a long option, is shown as "--foo".
            const QString& name = unknown.first();
            return fail(
                QStringLiteral("unknown option %1%2")
                    .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
        }
        // The only other complaint of the parser is an option whose value is missing.
        for (const ValueOption& option : ValueOptions) {
            // Relies on the parser's error text quoting the option as '--name'; a match becomes,
            // for example, "--timeout needs a number of seconds".
            if (parser.errorText().contains(
                    QStringLiteral("'--%1'").arg(QLatin1String(option.name))))
                return fail(QStringLiteral("--%1 needs %2")
                                .arg(QLatin1String(option.name), QLatin1String(option.what)));
        }
        // Any other parser complaint is passed on in its own words.
        return fail(parser.errorText());
    }
    // Once parsing succeeds, help and version come before every other check, with exit code 0.
    if (parser.isSet(QStringLiteral("help"))) {
        options.exitCode = 0;
        options.message = parser.helpText();
        return options;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        options.exitCode = 0;
        options.message = QStringLiteral("strukta %1").arg(QCoreApplication::applicationVersion());
        return options;
    }

    const QStringList positional = parser.positionalArguments();
    // The second positional argument is named as the extra file.
    if (positional.size() > 1)
        return fail(QStringLiteral("more than one project file: %1").arg(positional.at(1)));
    if (!positional.isEmpty())
        options.project = positional.first();
    // Read before readValues because combinationError relies on batch and optimize.
    options.batch = parser.isSet(QStringLiteral("batch"));
    options.optimize = parser.isSet(QStringLiteral("optimize"));

    QString error;
    readValues(parser, options, &error);
    // The combination is checked only when every value was read without a problem.
    if (error.isEmpty())
        error = combinationError(parser, options);
    if (!error.isEmpty())
        return fail(error);
    return options;
}
