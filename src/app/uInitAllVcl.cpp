#include "app/uInitAllVcl.h"

#include "app/uTovi_Common.h"
#include "messages/uToviMessage.h"
#include "services/uAufruf.h"
#include "services/uFromSystem.h"
#include "services/uToviVcl.h"
#include "services/uUtilVcl_qz.h"

#include <QApplication>
#include <QProxyStyle>

#include <exception>

TInitAllVcl* InitAllVcl = nullptr;

TInitAllVcl::TInitAllVcl() {
    InitHints();
    CreateToviVcl();
    if (Tovi->AppStatus() >= 0)
        CreateVclHelpers();
}

TInitAllVcl::~TInitAllVcl() {
    auto guarded = [](auto*& object) {
        try {
            delete object;
        } catch (...) {
        }
        object = nullptr;
    };
    guarded(FromSystem);
    guarded(Aufruf);
    guarded(UtilVcl);
    guarded(ToviVcl);
    // The event loop has ended when the init objects are freed: no modal loop can still hold
    // the dialog, so it is destroyed at once rather than deferred to a loop that never runs.
    guarded(ToviMessage);
}

namespace {

// Hints appear after 250 ms and hide after 5 s in every window of the program.
class HintPauseStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 250;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 5000;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void TInitAllVcl::InitHints() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setStyle(new HintPauseStyle());
}

void TInitAllVcl::CreateToviVcl() {
    try {
        ToviVcl = new TToviVcl();
    } catch (const std::exception&) {
        Tovi->SetAppStatus(-2);
    }
}

void TInitAllVcl::CreateVclHelpers() {
    try {
        ToviMessage = new TfmToviMessage();
        UtilVcl = new TUtilVcl();
        Aufruf = new TAufruf();
        FromSystem = new TFromSystem();
    } catch (const std::exception&) {
        Tovi->SetAppStatus(-5);
    }
}
