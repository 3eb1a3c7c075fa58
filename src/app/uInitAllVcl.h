#pragma once
// Start-up initialisation of the visual part: the global ToviVcl and the visual helpers,
// among them the one message dialog of the program.
class TUtilVcl;
class TAufruf;
class TFromSystem;
class TfmToviMessage;

class TInitAllVcl {
public:
    TInitAllVcl();
    ~TInitAllVcl();
    TInitAllVcl(const TInitAllVcl&) = delete;
    TInitAllVcl& operator=(const TInitAllVcl&) = delete;

    TUtilVcl* UtilVcl = nullptr;
    TAufruf* Aufruf = nullptr;
    TFromSystem* FromSystem = nullptr;
    TfmToviMessage* ToviMessage = nullptr;

private:
    void InitHints();
    void CreateToviVcl();
    void CreateVclHelpers();
};

extern TInitAllVcl* InitAllVcl;
