/*
 * Turns an update group code into its result group, and a zip or unzip progress record into the
 * status-line text, leaving out any total that is still 0.
 */
#include "jobs/JobView.h"

namespace {

// Bytes as MB with one decimal, the unit the suite uses for archive sizes.
QString Megabytes(qint64 aBytes) {
    return QString::number(static_cast<double>(aBytes) / (1024.0 * 1024.0), 'f', 1);
}

// Shows minutes and zero-padded seconds, with the milliseconds cut off: 67500 ms gives 67 s, shown
// as "1:07". Minutes are never folded into hours.
QString Dauer(qint64 aMilliseconds) {
    const qint64 seconds = aMilliseconds / 1000;
    return QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TJobGruppe JobGruppeVonCode(const QString& aGruppe) {
    if (aGruppe == QLatin1String("A"))
        return TJobGruppe::A;
    if (aGruppe == QLatin1String("B"))
        return TJobGruppe::B;
    if (aGruppe == QLatin1String("D"))
        return TJobGruppe::D;
    return TJobGruppe::X;
}

QString FortschrittText(const TJobFortschritt& aFortschritt) {
    QString text = QString::number(aFortschritt.FilesDone);
    // With both totals still unknown the text reads e.g. "12 Dateien, 3.5 MB, 0:07", with no "von"
    // parts.
    if (aFortschritt.FilesTotal > 0)
        text += QStringLiteral(" von ") + QString::number(aFortschritt.FilesTotal);
    text += QStringLiteral(" Dateien, ") + Megabytes(aFortschritt.BytesDone);
    if (aFortschritt.BytesTotal > 0)
        text += QStringLiteral(" von ") + Megabytes(aFortschritt.BytesTotal);
    text += QStringLiteral(" MB, ") + Dauer(aFortschritt.ElapsedMs);
    if (!aFortschritt.CurrentFile.isEmpty())
        text += QStringLiteral(" - ") + aFortschritt.CurrentFile;
    return text;
}
