#pragma once
// The demo installation and vendor delivery that the update tests start from, made by the same
// scripts as the demo (tools/make_demo_installation.sh, tools/make_demo_delivery.py).
#include <QString>
#include <QStringList>

// Runs a helper program to its end; true when it exited normally with status 0 within a minute.
bool RunTool(const QString& aProgram, const QStringList& aArguments);
// The demo installation under a prefix's root folder.
bool MakeDemoInstallation(const QString& aPrefixRoot);
// A delivery in aServerRoot in which the groups of aNewer ("A" or "A,B") are newer than the demo
// installation; aMore are further options of the generator (for example "--delivered").
bool MakeDemoDelivery(const QString& aServerRoot, const QString& aNewer, const QStringList& aMore = {});
// The installation's tovi.ini [FTP] names the vendor server (the prefix must be the current one).
void PointAtVendorServer(const QString& aHost, int aPort, const QString& aAccount);
