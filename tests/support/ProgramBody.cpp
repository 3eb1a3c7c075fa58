#include "support/ProgramBody.h"

#include "app/uInitAll.h"
#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "platform/System.h"

ProgramBody::ProgramBody(const QStringList& arguments, const QString& exe) {
    platform::SetArguments(arguments);
    Tovi = new TTovi(QStringLiteral("Dozizid"), exe);
    InitAll = new TInitAll();
    InitAllVcl = new TInitAllVcl();
}

ProgramBody::~ProgramBody() {
    delete InitAllVcl;
    InitAllVcl = nullptr;
    delete InitAll;
    InitAll = nullptr;
    delete Tovi;
    Tovi = nullptr;
    platform::SetArguments({});
}
