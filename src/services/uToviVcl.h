#pragma once
// The pause that keeps windows alive, and the check whether a font is installed.
#include <QString>

class TToviVcl {
public:
    // Chooses the small font of the context: "Arial Narrow" when installed, else "Arial".
    TToviVcl();

    // Waits MiliSec milliseconds while window events are dispatched; 0 returns at once.
    void Delay(unsigned MiliSec);
    // True when an installed font has this name (compared without regard to case).
    bool SchriftExist(const QString& aSchrift) const;
};

extern TToviVcl* ToviVcl;
