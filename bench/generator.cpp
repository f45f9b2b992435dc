/*
 * Makes up collection entries from word tables and a seeded random generator, and writes them into
 * collection files for the benchmarks to open. A caller asks for a collection by its size; the
 * first request creates the file, filling one record again and again and adding it each time, and
 * later requests get the remembered path. Each entry seeds its own generator from its index, so it
 * does not depend on the entries made before it. A separate helper reads memory figures from the
 * process status under /proc.
 */
#include "generator.h"

#include "core/Errors.h"
#include "core/Trovel.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

using Rng = std::mt19937;

// The length and order of these tables are part of what a seed produces: adding or moving a word
// changes the generated entries, and with them any figures compared with earlier runs.
const char *const kAdjectives[] = {"Golden", "Little", "Silver", "Winter", "Spring", "Royal", "Blue", "Red", "Tiny",
                                   "Old", "Happy", "Sleeping", "Dancing", "Crystal", "Velvet", "Painted", "Carved",
                                   "Antique", "Victorian", "Rustic", "Moonlit", "Sunny", "Starry", "Gentle"};
const char *const kNouns[] = {"Angel", "Bear", "Carousel", "Dove", "Elephant", "Fairy", "Garden", "Horse", "Lantern",
                              "Lighthouse", "Mermaid", "Nutcracker", "Owl", "Penguin", "Queen", "Rabbit", "Santa",
                              "Snowman", "Teapot", "Unicorn", "Village", "Windmill", "Bell", "Sleigh", "Rose",
                              "Cottage", "Locomotive", "Ballerina", "Clown", "Drummer"};
const char *const kExtras[] = {"with Lamb", "in the Snow", "at Dawn", "No. 2", "Ornament", "Figurine", "Music Box",
                               "(Large)", "and Friends", "by the Sea", "Bust", "Plate"};
const char *const kCategories[] = {"Figurines", "Ornaments", "Plates", "Dolls", "Music Boxes", "Stamps", "Coins",
                                   "Trains", "Teddy Bears", "Glassware", "Pottery", "Prints", "Postcards", "Toys",
                                   "Clocks", "Cards", "Books", "Jewelry"};
const char *const kSeriesWords[] = {"Heirloom", "Christmas Classics", "Seasons", "Four Seasons", "Nativity",
                                    "Storybook", "Garden Party", "Holiday Memories", "Treasures", "Country Life",
                                    "Enchanted Forest", "Little Friends", "Legends", "Masterpiece", "Village Lights",
                                    "Circus", "Angels of Hope", "Wildlife", "Heritage", "Millennium"};
const char *const kManufacturers[] = {"Hummel", "Lladro", "Royal Doulton", "Department 56", "Hallmark", "Enesco",
                                      "Wedgwood", "Swarovski", "Lenox", "Steiff", "Boyds", "Precious Moments",
                                      "Goebel", "Royal Copenhagen", "Villeroy & Boch", "Waterford", "Fenton",
                                      "Bradford Exchange", "Danbury Mint", "Franklin Mint", "Lionel", "Hornby"};
const char *const kConditions[] = {"Mint", "Mint in Box", "Near Mint", "Excellent", "Very Good", "Good", "Fair",
                                   "Poor", "Chipped", "Restored"};
const char *const kArtists[] = {"M. I. Hummel", "Thomas Kinkade", "Norman Rockwell", "Sam Butcher", "Lowell Davis",
                                "Sandra Kuck", "J. Anderson", "P. Sebern", "R. Olszewski", "D. Thorndike",
                                "Marie Osmond", "Jan Hagara", "Susan Wakeen", "Ted DeGrazia", "Ruth Morehead"};
const char *const kLocations[] = {"Shelf 1", "Shelf 2", "Shelf 3", "Curio cabinet", "Attic box 4", "Attic box 7",
                                  "Display case", "Bedroom", "Hall table", "Basement", "Storage unit", "Office"};
const char *const kSellers[] = {"Grandma's Attic", "eBay", "Antique Mall", "Estate sale", "Gift shop",
                                "Collector's Corner", "Flea market", "Hallmark store", "Auction house", "Aunt Mary",
                                "Craft fair", "Church bazaar", "Yard sale", "Online dealer", "Museum shop"};
const char *const kPeople[] = {"Susan Miller", "Robert Jones", "Aunt Helen", "Dr. Patel", "The Library",
                               "Cousin Joe", "Margaret", "Tom & Lisa", "Kathy Brown", "Grandson Michael"};
// Each phrase ends with a blank, so that they can be joined without a separator and cut between
// words.
const char *const kPhrases[] = {
    "Bought on a rainy afternoon during the summer holidays, still in its original box with tissue paper. ",
    "A small chip at the base, hardly visible when displayed; the colours are bright and unfaded. ",
    "Part of a set of six that my mother started collecting in the seventies; this one came last. ",
    "The certificate of authenticity is kept in the blue folder with the other papers. ",
    "Hand-painted details on the face and the hem of the robe, signed underneath by the artist. ",
    "Retired the year after it was issued, so it became hard to find; the dealer had only two. ",
    "Wrapped in bubble wrap for the move and stored away from the window to keep the sun off. ",
    "Shows a winter scene with children skating on a frozen pond and a church in the distance. ",
    "Needs a light dusting every few months; do not use water on the painted parts. ",
    "Won at a charity raffle; the ticket stub is taped inside the box lid. ",
    "Limited edition numbered on the bottom; the original price tag is still attached. ",
    "Insured separately; photographs taken for the policy are in the album. ",
};

// The table's length N is deduced from the array, so a table can grow without a count to keep in
// step. The distribution includes both ends, hence N - 1.
template <typename T, size_t N>
QString pick(Rng &rng, const T (&list)[N])
{
    return QString::fromUtf8(list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)]);
}

// Draws 0 to 99, so percent = 60 is met by the 60 values 0 to 59. A number is drawn whatever the
// outcome.
bool chance(Rng &rng, int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; }

// Both low and high can come up; low must not be greater than high.
int between(Rng &rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// Amount text as the entry fields keep it: plain decimal, no trailing zero decimals.
QString amount(Rng &rng)
{
    // In cents, that is 1.00 to 2500.00.
    int cents = between(rng, 100, 250000);
    // About a third of the amounts become whole: 12345 is divisible by 3 and turns into 12300,
    // written "123". The smallest draw is 100, so the result never falls to zero.
    if (cents % 3 == 0)
        cents -= cents % 100;
    QString text = QString::number(cents / 100);
    if (cents % 100 != 0) {
        // The padding keeps the place of a single digit: 1205 gives "12.05", not "12.5".
        text += QLatin1Char('.') + QString::number(cents % 100).rightJustified(2, QLatin1Char('0'));
        // 1250 gives "12.50" and then "12.5". One cut is enough, since both decimals cannot be
        // zero here.
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return text;
}

QString fitTo(const QString &text, int width) { return text.left(width); }

} // namespace

void generateEntry(TrovelRecord &r, int index, unsigned seed)
{
    // Unsigned arithmetic, so large seeds and indexes wrap around instead of overflowing. Index 0
    // with seed 1 starts from 7919 + 17 = 7936.
    Rng rng(seed * 7919u + unsigned(index) * 104729u + 17u);
    // The caller passes the same record for entry after entry, and a field whose chance fails
    // below is not assigned; without this it would keep the previous entry's text.
    r.clear();
    QString name = pick(rng, kAdjectives) + QLatin1Char(' ') + pick(rng, kNouns);
    if (chance(rng, 60))
        name += QLatin1Char(' ') + pick(rng, kExtras);
    r.NAME = fitTo(name, 45);
    r.CATEGORY = pick(rng, kCategories);
    if (chance(rng, 75))
        r.SERIES = fitTo(pick(rng, kSeriesWords) + (chance(rng, 50) ? QStringLiteral(" ") + QString::number(between(rng, 1, 12)) : QString()), 35);
    if (chance(rng, 60))
        r.SERIESNUM = QString::number(between(rng, 1, 500));
    if (chance(rng, 90))
        r.MANUF = pick(rng, kManufacturers);
    if (chance(rng, 85))
        r.CONDITION = pick(rng, kConditions);
    if (chance(rng, 55))
        r.ARTIST = pick(rng, kArtists);
    if (chance(rng, 85))
        r.VALUE = amount(rng);
    // The year is text, not a number: mostly a plain "1920" to "2024", otherwise a rounded "circa
    // 1850" to "circa 1990".
    if (chance(rng, 80))
        r.YEAR = chance(rng, 85) ? QString::number(between(rng, 1920, 2024))
                                 : QStringLiteral("circa %1").arg(between(rng, 185, 199) * 10);
    if (chance(rng, 70))
        r.LOCATION = pick(rng, kLocations);
    if (chance(rng, 70))
        r.PURDATE = QString::number(between(rng, 65000, 82500));
    if (chance(rng, 40))
        r.CUSTOM1 = QStringLiteral("ST-%1").arg(between(rng, 1000, 99999));
    if (chance(rng, 65))
        r.PURFROM = pick(rng, kSellers);
    if (chance(rng, 70))
        r.PURPRICE = amount(rng);
    if (chance(rng, 20))
        r.CUSTOM2 = pick(rng, kLocations);
    if (chance(rng, 10))
        r.CUSTOM3 = QStringLiteral("Box %1").arg(between(rng, 1, 300));
    r.DELETED = 0;
    r.CREATEDDATE = between(rng, 70000, 82500);
    r.CREATEDTIME = between(rng, 1, 8640000);
    r.changedFromCreated();
    if (chance(rng, 30)) {
        // At least 1 is added, so a changed entry's date lies after its creation date.
        r.CHANGEDDATE = r.CREATEDDATE + between(rng, 1, 900);
        r.CHANGEDTIME = between(rng, 1, 8640000);
    }
    // Display keys as the catalogue builds them: "name (series)" and "series (name)".
    const QString series = r.SERIES;
    // An entry without a series gets its bare name, with no empty brackets. A full-width name and
    // series would make 45 + 2 + 35 + 1 = 83 characters, so the key is cut at 80.
    r.NAMEKEY = fitTo(series.isEmpty() ? r.NAME : r.NAME + QStringLiteral(" (") + series + QLatin1Char(')'), 80);
    // Without a series this key begins with the blank before the bracket, as in " (Golden Bear)".
    r.SERIESKEY = fitTo(series + QStringLiteral(" (") + r.NAME + QLatin1Char(')'), 80);
    // A few hundred characters: phrases up to a length between 150 and 400, cut at a word.
    QString description;
    const int target = between(rng, 150, 400);
    while (description.size() < target)
        description += pick(rng, kPhrases);
    // The last phrase usually runs past the target, so the text is cut to exactly that length
    // first and then back to a word's end.
    description.truncate(target);
    const int lastBlank = int(description.lastIndexOf(QLatin1Char(' ')));
    // Steps back only if more than half the text remains: with a target of 200 the blank must
    // stand beyond position 100.
    if (lastBlank > target / 2)
        description.truncate(lastBlank);
    r.DESCRIPTION = fitTo(description, 3000);
    // The date and the borrower are filled together, so a generated loan has both or neither; the
    // gift below works the same way.
    if (chance(rng, 12)) {
        r.DATELENT = QString::number(between(rng, 78000, 82500));
        r.LENTTO = pick(rng, kPeople);
    }
    if (chance(rng, 5)) {
        r.DATEGIVEN = QString::number(between(rng, 78000, 82500));
        r.GIVENTO = pick(rng, kPeople);
    }
}

void generateCollection(const QString &path, int entries, unsigned seed)
{
    TrovelRecord record;
    // The file is tied to this record: add() takes no argument, so whatever the record holds at
    // that moment is what is added.
    KeyedFile file(trovelDeclaration(), record);
    file.setName(path);
    file.create();
    if (Errors::code() == 0)
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    // Catches a failure of either step, since open() is skipped when create() has already failed.
    // Nothing is returned, so the caller learns of it only from the message or from opening the
    // file itself.
    if (Errors::code() != 0) {
        std::fprintf(stderr, "cannot create %s: %d %s\n", qPrintable(path), Errors::code(), qPrintable(Errors::fileText()));
        return;
    }
    file.begin(1);
    record.clear();
    record.CREATEDDATE = 81000;
    record.CREATEDTIME = 4320001;
    record.changedFromCreated();
    file.add(); // the header record
    // Counts from 0, while the list benchmark's rows start with entry 1, so the two do not begin
    // with the same entry.
    for (int i = 0; i < entries; ++i) {
        generateEntry(record, i, seed);
        file.add();
        // A failed add ends the loop but not the function: the commit and the close below still
        // run.
        if (Errors::code() != 0) {
            std::fprintf(stderr, "add failed: %d %s\n", Errors::code(), qPrintable(Errors::fileText()));
            break;
        }
    }
    file.commit();
    file.close();
}

QString benchFolder()
{
    static QTemporaryDir dir;
    return dir.path();
}

QString generatedCollection(int entries)
{
    // Remembers the path for each size, so a benchmark that is called several times does not
    // create its file again.
    static QHash<int, QString> made;
    auto it = made.find(entries);
    if (it != made.end())
        return *it;
    const QString keep = qEnvironmentVariable("TROVELLA_BENCH_KEEP");
    const QString path = (keep.isEmpty() ? benchFolder() : keep)
                         + QStringLiteral("/gen%1.TRV").arg(entries);
    // In a kept folder only the file's existence is tested, not its content. After a change to the
    // generator the old files there must be deleted, or they go on being used.
    if (keep.isEmpty() || !QFileInfo::exists(path))
        generateCollection(path, entries);
    made.insert(entries, path);
    return path;
}

qint64 statusKilobytes(const char *field, qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name match, so a longer name with the same beginning is not
    // taken for it.
    const QByteArray prefix = QByteArray(field) + ':';
    // A line such as "VmRSS:   12345 kB" loses its prefix, is trimmed to "12345 kB" and split at
    // the blank, which leaves 12345.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
