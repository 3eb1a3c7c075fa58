/*
 * Creates the desktop shortcut "DoziViru" to the suite's main menu and, only after that succeeds,
 * the start-menu entry. The view is repainted around two-second pauses so each step stays visible.
 */
#include "jobs/uLinkJob.h"

#include "app/uInitAll.h"
#include "app/uTovi_Common.h"
#include "jobs/JobView.h"
#include "services/SuitePrograms.h"
#include "services/uLink.h"
#include "services/uToene.h"

bool TLinkJob::Run() {
    if (InitAll && InitAll->Toene)
        InitAll->Toene->BeepOK();
    // The target is the program folder plus a backslash plus the main menu's file name.
    const QString ziel = Tovi->DirProgram() + QLatin1Char('\\') + SuitePrograms::Hauptmenue;
    const QString name = QStringLiteral("DoziViru.lnk");
    const QString titel = QStringLiteral("DoziViru");

    const bool ok = TLink().DoDesktopLink(ziel, name, titel);
    fView.Repaint();
    fView.Pause(2000);
    fView.Repaint();
    // The test-mode notice appears only after a successful desktop entry.
    if (ok && Tovi->Testmodus())
        fView.MeldungMiliSec(
            10000,
            QStringLiteral("Testmodus: Eine Desktop-Verknüpfung \"DoziViru\" wurde erstellt: ") + ziel);
    if (ok) {
        // The start menu's entry is written, not checked: the job's result is the desktop's.
        TLink().DoProgrammLink(ziel, name, titel);
        fView.Repaint();
        fView.Pause(2000);
        fView.Repaint();
    }
    return ok;
}
