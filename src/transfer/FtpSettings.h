#pragma once
// Where the vendor's FTP server is and with which account the program logs in: tovi.ini
// [FTP] Host, Port (default 21), Account; defaults are the vendor's web host and admin account.
// How the connection is secured, in the same section:
//   TLS              "try" (default): TLS when the server offers it; "required": never plain FTP;
//                    "off": plain FTP. Any other value counts as "required", so that a typing
//                    error never lowers the protection.
//   CAFile           a Windows path of the CA certificates (PEM) that vouch for the server;
//                    empty = the system's store
//   PinnedPublicKey  "sha256//<base64>" (several joined by ";") or the Windows path of the
//                    server's public key file (PEM or DER)
// The password is never kept in a file: it comes from DOZIZID_FTP_PASSWORD when that is set,
// else from the user's keyring (service "Dozizid", key "ftp:<account>@<host>"). It stays inside
// this process: the variable is taken out of the environment, so that no started program
// inherits it, and core dumps are off from the moment the process holds a password.
#include "transfer/FtpClient.h"

#include <QString>

struct FtpServerSettings {
    QString Host;
    int Port = 21;
    QString Account;
    FtpClient::TlsOptions Tls; // file names as host paths
    // The CAFile or key file named in tovi.ini that lies on no mapped drive (as written there);
    // empty when every named file has a host path.
    QString UnmappedTlsFile;
};

FtpServerSettings ReadFtpServerSettings();

// Moves a password given in DOZIZID_FTP_PASSWORD into the process and removes the variable
// from the environment. The program calls it first thing, before any thread or child exists.
void TakeFtpPasswordFromEnvironment();
// Empty when neither the environment (now or when it was taken) nor the keyring holds one.
QString ReadFtpPassword(const FtpServerSettings& settings);
// Stores the password in the keyring; false (with the reason in error) when that failed.
bool StoreFtpPassword(const FtpServerSettings& settings, const QString& password, QString* error);
// For "dozizid --store-ftp-password": reads one line from standard input and stores it.
// Returns the exit status (0 stored, 1 not).
int StoreFtpPasswordFromStdin();
