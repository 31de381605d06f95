#pragma once

#include "project/projectfile.h"

#include <QString>

// The rules a well-formed project document must meet before it replaces the design: every
// attribute the model depends on is present and readable, material values make sense, loads
// are finite, plate states are 0 or 1, and the scene and mesh are ones the engine can take.
// Attributes that only carry remembered dialog values or display details may be missing and
// get their defaults when read.
class ProjectCheck {
public:
    // The most attributes one element may carry (the parser compares every pair of them).
    static constexpr int MostAttributes = 64;
    // The most elements of one kind: no design holds more plates, loads or constraints than
    // the engine's largest model has nodes, bar a few duplicates.
    static constexpr int MostElements = 40000;

    // The first rule the text breaks, with its line; an empty reason when it breaks none.
    static ProjectFile::Problem check(const QString& text);

    // A cheap scan of the raw text for elements with more than MostAttributes attributes, done
    // before the XML parser sees it.
    static ProjectFile::Problem checkAttributeCounts(const QString& text);
};
