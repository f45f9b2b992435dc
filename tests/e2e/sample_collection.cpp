// Writes a small collection file of realistic entries, as the program itself stores them,
// for the screenshots and the end-to-end tests: sample_collection FILE.TRV
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Trovel.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

namespace {

// Creates the collection named on the command line, then adds a header record followed by one
// record for each entry of a fixed table. All records go through a single TrovelRecord that is
// bound to the KeyedFile, so the loop clears it, fills it and calls add(), in that order. The
// display keys and stamps are set by hand here, and all of them come from constants, so a repeated
// run stores the same values. A failure is read from Errors::code() and ends the program with
// status 1; wrong arguments end it with 2.
struct Sample {
    const char *name, *category, *series, *seriesNum, *manuf, *condition, *value;
    int year, month, day; // purchase date, 0: none
    const char *purFrom, *purPrice;
};

// Values and prices are stored as plain decimal amounts, dates as day numbers.
const Sample samples[] = {
    {"Angel with Harp", "Figurines", "Christmas Angels", "3", "Goebel", "Mint", "120.00", 1998, 12, 5, "Hummel shop", "89.50"},
    {"Angel with Star", "Figurines", "Christmas Angels", "4", "Goebel", "Mint", "135.00", 1999, 11, 20, "Hummel shop", "95.00"},
    {"Autumn Maiden", "Figurines", "Four Seasons", "3", "Lladro", "Excellent", "310.00", 2004, 9, 18, "Estate sale", "240.00"},
    {"Blue Onion Dinner Plate", "Plates", "", "", "Meissen", "Good", "1250.00", 2011, 3, 15, "Antiques fair", "1100.00"},
    {"Christmas Angel 1995", "Figurines", "Christmas Angels", "1", "Goebel", "Mint", "180.00", 1995, 12, 24, "Gift", ""},
    {"Christmas Angel 1996", "Figurines", "Christmas Angels", "2", "Goebel", "Mint", "150.00", 1996, 12, 24, "Gift", ""},
    {"Spring Maiden", "Figurines", "Four Seasons", "1", "Lladro", "Mint", "290.00", 2003, 4, 2, "Lladro gallery", "260.00"},
    {"Summer Maiden", "Figurines", "Four Seasons", "2", "Lladro", "Mint", "295.00", 2003, 7, 9, "Lladro gallery", "260.00"},
    {"Winter Maiden", "Figurines", "Four Seasons", "4", "Lladro", "Chipped base", "110.00", 2005, 1, 30, "Auction", "70.00"},
    {"\xc3\x84ngel mit Laute", "Figurines", "Christmas Angels", "5", "Goebel", "Mint", "160.00", 2001, 12, 1, "Christkindlmarkt", "120.00"},
    {"\xc3\x89l\xc3\xa9phant bleu", "Figurines", "", "", "Limoges", "Excellent", "420.00", 2015, 6, 12, "Brocante", "380.00"},
    {"\xc4\x8c" "ajov\xc3\xa1 konvice", "Tableware", "", "", "Thun", "Good", "85.00", 2018, 8, 3, "Prague market", "60.00"},
    {"\xc5\xbb\xc3\xb3\xc5\x82w tureen", "Tableware", "", "", "Herend", "Mint", "3250.00", 2023, 3, 3, "Herend shop", "2999.99"},
    {"Harvest Plate", "Plates", "Seasons of the Farm", "1", "Bradford Exchange", "Mint", "45.00", 1989, 10, 1, "Mail order", "29.95"},
    {"Winter Sleigh Plate", "Plates", "Seasons of the Farm", "4", "Bradford Exchange", "Mint", "45.00", 1990, 1, 15, "Mail order", "29.95"},
    {"Gravy Boat", "Tableware", "", "", "Wedgwood", "Hairline crack", "65.00", 2009, 5, 23, "Car boot sale", "12.00"},
};

// The literals hold UTF-8 bytes, written as escapes outside ASCII: \xc3\x84 becomes one character,
// the A with two dots.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sample_collection FILE.TRV\n");
        return 2;
    }
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(QString::fromLocal8Bit(argv[1]));
    file.create();
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    if (Errors::code() != 0) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[1], qPrintable(Errors::text()));
        return 1;
    }
    const qint32 today = Clock::dayNumber(QDate(2026, 12, 1));
    // The first record is the collection's header, not an entry: it has stamps but no name, and
    // readers step over it. It must therefore be added before any sample.
    rec.clear();
    rec.CREATEDDATE = today;
    rec.CREATEDTIME = 100;
    rec.changedFromCreated();
    file.add();
    for (const Sample &s : samples) {
        // Without this, a field left unset for one entry would keep the value of the entry before.
        rec.clear();
        rec.NAME = text(s.name);
        rec.CATEGORY = text(s.category);
        rec.SERIES = text(s.series);
        rec.SERIESNUM = text(s.seriesNum);
        rec.MANUF = text(s.manuf);
        rec.CONDITION = text(s.condition);
        rec.VALUE = text(s.value);
        rec.YEAR = QString::number(s.year);
        // A month of 0 leaves the purchase date blank; otherwise the day number is stored as text.
        rec.PURDATE = s.month ? QString::number(Clock::dayNumber(QDate(s.year, s.month, s.day))) : QString();
        rec.PURFROM = text(s.purFrom);
        rec.PURPRICE = text(s.purPrice);
        // With a series, "Angel with Harp" gets NAMEKEY "Angel with Harp (Christmas Angels)" and
        // SERIESKEY "Christmas Angels (Angel with Harp)". Without one, NAMEKEY is the bare name.
        rec.NAMEKEY = rec.SERIES.isEmpty() ? rec.NAME : rec.NAME + QStringLiteral(" (") + rec.SERIES + QLatin1Char(')');
        rec.SERIESKEY = rec.SERIES + QStringLiteral(" (") + rec.NAME + QLatin1Char(')');
        rec.CREATEDDATE = today;
        rec.CREATEDTIME = 200;
        rec.changedFromCreated();
        file.add();
        if (Errors::code() != 0) {
            std::fprintf(stderr, "cannot add an entry: %s\n", qPrintable(Errors::text()));
            return 1;
        }
    }
    file.close();
    // Read after close(), so that an error close() reports also gives a failing exit status.
    return Errors::code() == 0 ? 0 : 1;
}
