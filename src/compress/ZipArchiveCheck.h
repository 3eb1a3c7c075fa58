#pragma once
// Tests a ZIP archive without writing anything, with the same reader and the same checks as
// the extraction: every entry is inflated and its size and CRC compared with the central
// directory. An update archive is unpacked only after it passed, so a truncated or corrupt
// download never leaves a half-replaced program folder.
#include <QByteArray>

namespace zipengine {

// False when the archive cannot be opened, holds no entry, would be refused by the extraction,
// or any entry fails to inflate or does not match its CRC or size.
bool TestZipArchive(const QByteArray& hostArchive);

} // namespace zipengine
