/*
 * Builds the fingerprint from the document's lines. Each line is trimmed, and empty and
 * <optimization lines are dropped. Tool-state attributes are cut from <scene and <mesh lines. The
 * lines are then sorted, so their order no longer matters, and hashed with SHA-1, which gives hex
 * text.
 */
#include "saved_results/modelfingerprint.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <vector>

QByteArray ModelFingerprint::of(const QString& document) {
    static const QRegularExpression toolState(
        QStringLiteral(" (?:evolvemode|LastLoadParameters|LastDistributedLoadParameters|"
                       "LastFreedom)=\"[^\"]*\""));
    // The scene's and the mesh's own lines lose the tool settings; they are kept here, where
    // they do not move, for the views below.
    std::deque<QString> adjusted;
    std::vector<QStringView> lines;
    lines.reserve(size_t(document.count(QLatin1Char('\n')) + 1));
    for (QStringView line : QStringView(document).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u"<optimization"))
            continue;
        if ((line.startsWith(u"<scene ") || line.startsWith(u"<mesh "))) {
            adjusted.push_back(line.toString().remove(toolState));
            lines.push_back(adjusted.back());
            continue;
        }
        lines.push_back(line);
    }
    // Sorting the views compares their characters, so plates listed in another stacking order give
    // the same sequence and the same hash.
    std::sort(lines.begin(), lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (QStringView line : lines) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(line.utf16()),
                                    line.size() * qsizetype(sizeof(char16_t))));
        // Each line is ended with a newline code unit, so the lines "ab","c" and "a","bc" feed
        // different bytes and hash differently.
        hash.addData(QByteArrayView("\n\0", 2));
    }
    return hash.result().toHex();
}
