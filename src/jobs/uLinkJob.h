#pragma once
// The shortcut job of "NEWLINK": the suite's main menu as "DoziViru" on the desktop and, once
// that entry is written, in the start menu's Programs folder (TLink). Returns whether the
// desktop entry was written; it leaves fProgrammAktionOK alone, so the window closes without
// a success message.
class JobView;

class TLinkJob {
public:
    explicit TLinkJob(JobView& aView) : fView(aView) {}

    bool Run();

private:
    JobView& fView;
};
