/*
 * Creates the globals in order: command line, Tovi, InitAll, then (for ProgramBody) InitAllVcl.
 * Destruction runs in reverse and nulls each pointer, so a later test starts from empty globals.
 */
#include "support/ProgramBody.h"

#include "app/uInitAll.h"
#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "platform/System.h"

ProgramCore::ProgramCore(const QStringList& arguments, const QString& exe) {
    platform::SetArguments(arguments);
    Tovi = new TTovi(QStringLiteral("Dozizid"), exe);
    InitAll = new TInitAll();
}

ProgramCore::~ProgramCore() {
    delete InitAll;
    InitAll = nullptr;
    delete Tovi;
    Tovi = nullptr;
    // Clears the arguments, so the next test begins without this one's command line.
    platform::SetArguments({});
}

// fCore is built in the initializer list, so Tovi and InitAll already exist when InitAllVcl is
// created.
ProgramBody::ProgramBody(const QStringList& arguments, const QString& exe) : fCore(arguments, exe) {
    InitAllVcl = new TInitAllVcl();
}

// fCore goes after this, so InitAllVcl is gone before InitAll and Tovi.
ProgramBody::~ProgramBody() {
    delete InitAllVcl;
    InitAllVcl = nullptr;
}
