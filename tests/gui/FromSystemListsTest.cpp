// The machine-fact lists in combo boxes: printers and paper bins on a known printer list, fonts
// with the OCR-B filter, and drive names.
#include "services/uFromSystem.h"

#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "platform/Printers.h"
#include "support/CupsServer.h"
#include "support/ProgramBody.h"
#include "support/TempPrefix.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/statfs.h>

namespace {

// Literals go through UTF-8, so expectations such as "Papierfächer 1" compare correctly.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Collects the item texts in box order, so whole contents compare as one QStringList.
QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// Answers from its public fields, or fails with a message when Fail or FailBins is set; every bin
// request is recorded in AskedBinsOf.
class FakePrinters : public platform::PrinterList {
public:
    bool Printers(QStringList& names, QString& defaultName, QString& error) override {
        if (Fail) {
            error = S("print system down");
            return false;
        }
        names = Names;
        defaultName = Default;
        return true;
    }
    bool PaperBins(const QString& printer, QList<platform::PaperBin>& bins, QString& error) override {
        AskedBinsOf << printer;
        if (FailBins) {
            error = S("no bins today");
            return false;
        }
        // value() gives an empty list for an unknown name, so a printer without an entry succeeds
        // with no bins.
        bins = Bins.value(printer);
        return true;
    }

    QStringList Names;
    QString Default;
    QHash<QString, QList<platform::PaperBin>> Bins;
    bool Fail = false;
    bool FailBins = false;
    QStringList AskedBinsOf;
};

class FromSystemListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is created so that errors written to ERRORLOG.INI there can be read back by
        // Log.
        QDir().mkpath(fPrefix.DriveC() + S("/ZIDUDOD"));
        Tovi = &fTovi;
        // TFromSystem takes ownership of the list; fPrinters keeps a raw pointer so tests can
        // change the answers later.
        auto printers = std::make_unique<FakePrinters>();
        fPrinters = printers.get();
        // The second name ends in a space and is the default; the third holds the first as a
        // prefix, testing trimming and equal against contained names.
        fPrinters->Names = {S("HP LaserJet 4"), S("Brother HL-2030 "), S("HP LaserJet 4 PCL")};
        fPrinters->Default = S("Brother HL-2030 ");
        fPrinters->Bins.insert(S("HP LaserJet 4"), {{S("Fach 1"), 1},
                                                    {S("Multifunktionszufuhr (Fach 0) unten"), 2},
                                                    {S("Automatische Auswahl"), 7}});
        // The key is the trimmed name, so these bins are found only when TFromSystem asks with the
        // name trimmed.
        fPrinters->Bins.insert(S("Brother HL-2030"), {{S("Tray 1"), 1}});
        fFacts = std::make_unique<TFromSystem>(std::move(printers));
    }
    void TearDown() override { Tovi = nullptr; }
    QByteArray Log() const { return fPrefix.ReadFile(S("C:\\ZIDUDOD\\ERRORLOG.INI")); }

    TempPrefix fPrefix;
    TTovi fTovi{S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE")};
    FakePrinters* fPrinters = nullptr;
    std::unique_ptr<TFromSystem> fFacts;
};

} // namespace

// Matching ignores case and outer spaces; an equal name wins over a longer one holding it (index
// 0, not 2), a fragment such as "PCL" picks the name containing it, and an empty or unmatched wish
// falls back to the default at index 1; LastPrinter keeps the chosen name trimmed.
TEST_F(FromSystemListsTest, PrinterListSelectsTheWantedElseTheDefaultPrinter) {
    struct Row {
        const char* first;
        int index;
        const char* last;
    };
    const Row rows[] = {
        {"", 1, "Brother HL-2030"},
        {"hp laserjet 4 pcl", 2, "HP LaserJet 4 PCL"},
        {" HP LaserJet 4 ", 0, "HP LaserJet 4"},
        {"PCL", 2, "HP LaserJet 4 PCL"},
        {"Canon", 1, "Brother HL-2030"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        QComboBox box;
        box.addItem(S("old item"));
        EXPECT_TRUE(fFacts->LoadPrinterAll(&box, S(row.first)));
        EXPECT_EQ(Items(box), fPrinters->Names) << "the print system's order, nothing kept";
        EXPECT_EQ(box.placeholderText(), S("No Printer"));
        EXPECT_EQ(box.currentIndex(), row.index);
        EXPECT_EQ(fFacts->LastPrinter(), S(row.last));
    }

    // With no default and no match, nothing is selected.
    fPrinters->Default.clear();
    QComboBox noDefault;
    EXPECT_TRUE(fFacts->LoadPrinterAll(&noDefault, S("Canon")));
    EXPECT_EQ(noDefault.currentIndex(), -1);

    // An empty list returns false yet logs nothing; a failing print system also clears old items
    // and logs under "DruckerInComboBoxEinlesen".
    fPrinters->Names.clear();
    QComboBox empty;
    EXPECT_FALSE(fFacts->LoadPrinterAll(&empty, S("HP")));
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.placeholderText(), S("No Printer"));
    EXPECT_TRUE(Log().isEmpty()) << "no printers is no error";

    fPrinters->Fail = true;
    QComboBox failed;
    failed.addItem(S("old item"));
    EXPECT_FALSE(fFacts->LoadPrinterAll(&failed, S("HP")));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(Log().contains("Error bei \"DruckerInComboBoxEinlesen\": print system down"))
        << Log().toStdString();
}

// Rows run in sequence: only an equal name, ignoring case, returns true; the fragment still moves
// LastPrinter to the third printer holding it, and an unmatched or empty name falls back to the
// default.
TEST_F(FromSystemListsTest, PrinterNameChangedIsTrueOnlyForAnEqualName) {
    struct Row {
        const char* name;
        bool result;
        const char* last;
    };
    const Row rows[] = {
        {"brother hl-2030", true, "Brother HL-2030"},
        {"hp laserjet 4", true, "HP LaserJet 4"},
        {"laserjet 4 p", false, "HP LaserJet 4 PCL"},
        {"Canon", false, "Brother HL-2030"},
        {"", false, "Brother HL-2030"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fFacts->PrinterNameChanged(S(row.name)), row.result);
        EXPECT_EQ(fFacts->LastPrinter(), S(row.last));
    }
}

// Bin names are cut to 24 characters, so the long name becomes "Multifunktionszufuhr (Fa"; each
// item keeps its bin number as data, 7 for the third, and " fach 1 " is matched trimmed and
// ignoring case at index 0.
TEST_F(FromSystemListsTest, PaperBinsOfTheCurrentPrinterWithTheirNumbers) {
    QComboBox printers;
    ASSERT_TRUE(fFacts->LoadPrinterAll(&printers, S("HP LaserJet 4")));
    QComboBox bins;
    EXPECT_TRUE(fFacts->PapierEinzugAuswaehlen(S("HP LaserJet 4"), S(" fach 1 "), &bins));
    EXPECT_EQ(Items(bins),
              (QStringList{S("Fach 1"), S("Multifunktionszufuhr (Fa"), S("Automatische Auswahl")}));
    EXPECT_EQ(bins.currentIndex(), 0);
    EXPECT_EQ(bins.itemData(2).toInt(), 7);
    EXPECT_EQ(fPrinters->AskedBinsOf, QStringList{S("HP LaserJet 4")});

    // A wanted bin that is not there: the automatic one.
    EXPECT_TRUE(fFacts->PapierEinzugAuswaehlen(S("HP LaserJet 4"), S("Fach 9"), &bins));
    EXPECT_EQ(bins.currentIndex(), 2);

    // Another printer is made current first; its one bin is selected, but it is not the wanted.
    EXPECT_FALSE(fFacts->PapierEinzugAuswaehlen(S("Brother"), S("Fach 9"), &bins));
    EXPECT_EQ(fFacts->LastPrinter(), S("Brother HL-2030"));
    EXPECT_EQ(Items(bins), QStringList{S("Tray 1")});
    EXPECT_EQ(bins.currentIndex(), 0);

    // A failing bin request empties the box, returns false and logs under the method name.
    fPrinters->FailBins = true;
    EXPECT_FALSE(fFacts->PapierEinzugAuswaehlen(S("Brother HL-2030"), S("Tray 1"), &bins));
    EXPECT_EQ(bins.count(), 0);
    EXPECT_TRUE(Log().contains("Error bei \"PapierEinzugAuswaehlen\": no bins today")) << Log().toStdString();
}

// Families come sorted ignoring case; a wish is matched trimmed and ignoring case, an equal family
// preferred over longer ones holding it, and an unknown name returns false with nothing selected.
TEST_F(FromSystemListsTest, FontsSortedSelectedAndFilteredForOcrB) {
    QComboBox fonts;
    EXPECT_TRUE(fFacts->SchriftenEinlesen(QString(), &fonts));
    QStringList sorted = Items(fonts);
    ASSERT_FALSE(sorted.isEmpty());
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(Items(fonts), sorted);
    EXPECT_TRUE(fFacts->SchriftenEinlesen(S(" dejavu sans "), &fonts));
    EXPECT_EQ(fonts.currentText(), S("DejaVu Sans")) << "equal name before a longer one holding it";
    EXPECT_FALSE(fFacts->SchriftenEinlesen(S("No Such Font Family"), &fonts));
    EXPECT_EQ(fonts.currentIndex(), -1);
    EXPECT_TRUE(fFacts->SchriftExist(S("dejavu SANS")));

    // A copy of DejaVu Sans renamed to a family holding "OCR-B" (same length, both encodings of
    // the name table).
    QFile dejavu(S("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(dejavu.open(QIODevice::ReadOnly));
    QByteArray font = dejavu.readAll();
    // Both names have 11 characters, so the replacement changes no offset or table size in the
    // font file.
    font.replace(QByteArray("DejaVu Sans"), QByteArray("OCR-B Probe"));
    const QString utf16Old = S("DejaVu Sans");
    const QString utf16New = S("OCR-B Probe");
    QByteArray oldBe, newBe;
    // The name table also stores names as big-endian UTF-16, so each ASCII character becomes a
    // zero byte followed by its code.
    for (qsizetype i = 0; i < utf16Old.size(); ++i) {
        oldBe += char(0);
        oldBe += char(utf16Old.at(i).unicode());
        newBe += char(0);
        newBe += char(utf16New.at(i).unicode());
    }
    font.replace(oldBe, newBe);
    const int id = QFontDatabase::addApplicationFontFromData(font);
    ASSERT_GE(id, 0);
    // Only families whose name holds "OCR-B" are kept, and the first is selected.
    EXPECT_TRUE(fFacts->SchriftOCRBEinlesen(&fonts));
    EXPECT_EQ(Items(fonts), QStringList{S("OCR-B Probe")});
    EXPECT_EQ(fonts.currentText(), S("OCR-B Probe"));
    QFontDatabase::removeApplicationFont(id);
}

TEST_F(FromSystemListsTest, DriveNamesListTheMappedDrivesWithTheirLabels) {
    struct statfs fs {};
    QTemporaryDir ram(S("/dev/shm/dozizid-test-XXXXXX"));
    // Only the low 32 bits of f_type are compared; the test runs only when /dev/shm is tmpfs and
    // the prefix root is not, so the two drives differ in kind.
    if (!ram.isValid() || statfs("/dev/shm", &fs) != 0 ||
        (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFu) != 0x01021994)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    if (statfs(QFile::encodeName(fPrefix.Root()).constData(), &fs) != 0 ||
        (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFu) == 0x01021994)
        GTEST_SKIP() << "the temporary folder itself lies on tmpfs";
    // dosdevices holds one symbolic link per drive letter: r: points at the tmpfs folder, e: at a
    // path that does not exist.
    QDir().mkpath(fPrefix.Root() + S("/dosdevices"));
    QFile::link(ram.path(), fPrefix.Root() + S("/dosdevices/r:"));
    QFile::link(fPrefix.Root() + S("/gone"), fPrefix.Root() + S("/dosdevices/e:"));

    QComboBox drives;
    drives.addItem(S("old"));
    fFacts->LoadDriveNames(&drives);
    // The dangling e: is left out and the old item cleared; each entry is the letter, two spaces,
    // the kind in parentheses and a colon.
    EXPECT_EQ(Items(drives), (QStringList{S("C:  (Festplatte):"), S("R:  (RAM):")}));
    fFacts->LoadDriveNamesOnlyForWrite(&drives);
    EXPECT_EQ(Items(drives), (QStringList{S("C:  (Festplatte):"), S("R:  (RAM):")}));
}

// Building ProgramBody sets up Tovi and InitAllVcl with its FromSystem; the windows folder is made
// only afterwards, so WinDir finds it when called, and resetting the body clears InitAllVcl.
TEST(FromSystemStartup, TheVisualInitCreatesFromSystem) {
    TempPrefix prefix;
    QDir().mkpath(prefix.DriveC() + S("/ZIDUDOD"));
    std::optional<ProgramBody> body(std::in_place, QStringList{});
    ASSERT_EQ(Tovi->AppStatus(), 0);
    ASSERT_NE(InitAllVcl->FromSystem, nullptr);
    QDir().mkpath(prefix.DriveC() + S("/windows"));
    EXPECT_EQ(InitAllVcl->FromSystem->WinDir(), S("C:\\windows"));
    body.reset();
    EXPECT_EQ(InitAllVcl, nullptr);
}

// A private scheduler serves two queues, one from the fixture PPD and one without, with "Lager" as
// default; the scope points the CUPS client at its socket, "buero" picks Buero_HP, and the missing
// "Fach 7" falls back to "Automatisch".
TEST(FromSystemCups, PrinterAndBinListsFromARealScheduler) {
    if (!CupsServer::Available())
        GTEST_SKIP() << "no CUPS scheduler installed";
    QFile ppd(S(DOZIZID_SOURCE_DIR "/tests/fixtures/printer.ppd"));
    ASSERT_TRUE(ppd.open(QIODevice::ReadOnly));
    const CupsServer server({{S("Buero_HP"), ppd.readAll()}, {S("Lager"), QByteArray()}}, S("Lager"));
    ASSERT_TRUE(server.Started()) << server.ErrorLog().toStdString();
    const CupsServerScope scope(server.Socket());

    TFromSystem facts;
    QComboBox printers;
    EXPECT_TRUE(facts.LoadPrinterAll(&printers, QString()));
    EXPECT_EQ(Items(printers), (QStringList{S("Buero_HP"), S("Lager")}));
    EXPECT_EQ(printers.currentText(), S("Lager"));
    EXPECT_EQ(facts.StandardDruckerWindows(), S("Lager"));

    QComboBox bins;
    EXPECT_TRUE(facts.PapierEinzugAuswaehlen(S("buero"), S("Fach 7"), &bins));
    EXPECT_EQ(facts.LastPrinter(), S("Buero_HP"));
    EXPECT_EQ(Items(bins), (QStringList{S("Automatisch"), S("Papierfächer 1"), S("Manual")}));
    EXPECT_EQ(bins.currentText(), S("Automatisch"));
}
