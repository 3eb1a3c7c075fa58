/*
 * Overrides one environment variable while the object lives, then restores it.
 */
#include "support/ScopedEnv.h"

#include <QtGlobal>

ScopedEnv::ScopedEnv(const char* aName, const QString& aValue)
    : fName(aName), fOld(qgetenv(aName)), fHad(qEnvironmentVariableIsSet(aName)) {
    qputenv(aName, aValue.toUtf8());
}

ScopedEnv::~ScopedEnv() {
    // Absent before: unset, not left empty.
    if (fHad)
        qputenv(fName, fOld);
    else
        qunsetenv(fName);
}
