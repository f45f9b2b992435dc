#pragma once
// What the report tests share: collection files built record by record, page images read
// back as text, and a preview stand-in that keeps the pages and gives the user's answer.
#include "reports/ReportRun.h"
#include "core/Trovel.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include "print/ReportPage.h"

#include <functional>
#include <vector>

namespace ReportTest {

using Fill = std::function<void(TrovelRecord &)>;

// A collection file at `path`: the header record, then one record per fill, in order.
inline bool makeCollection(const QString &path, const std::vector<Fill> &entries)
{
    KeyedFile &file = TROVEL::file();
    if (file.isOpen())
        file.close();
    QFile::remove(path);
    file.setName(path);
    file.create();
    if (Errors::code() != 0)
        return false;
    file.open();
    if (Errors::code() != 0)
        return false;
    TL.clear();
    file.add(); // header record
    for (const Fill &fill : entries) {
        TL.clear();
        fill(TL);
        file.add();
        if (Errors::code() != 0)
            return false;
    }
    file.close();
    return Errors::code() == 0;
}

// `count` entries named "Entry 001", "Entry 002", ...
inline std::vector<Fill> numberedEntries(int count)
{
    std::vector<Fill> entries;
    for (int i = 1; i <= count; ++i)
        entries.push_back([i](TrovelRecord &r) {
            r.NAME = QStringLiteral("Entry %1").arg(i, 3, 10, QLatin1Char('0'));
            r.CATEGORY = QStringLiteral("Coins");
        });
    return entries;
}

// One text of a page file.
struct PageText {
    QString text;
    double x = 0, y = 0;   // anchor point on the baseline, thousandths of an inch
    bool bold = false, italic = false, right = false;
    int size = 0;          // font size, thousandths of an inch
    QString fill;          // "" = black
    QString family;
};

// The texts of a page file's bytes; none when the bytes are no page.
inline std::vector<PageText> textsOf(const QByteArray &bytes)
{
    std::vector<PageText> texts;
    ReportPage page;
    QString error;
    if (!pageFromBytes(bytes, page, error))
        return texts;
    for (const PageItem &item : page.items) {
        if (item.kind != PageItem::Text)
            continue;
        const PageFont &font = page.fonts[size_t(item.font)];
        PageText t;
        t.text = item.text;
        t.x = item.x;
        t.y = item.y;
        t.right = item.anchorEnd;
        t.bold = font.bold;
        t.italic = font.italic;
        t.size = qRound(font.points * 1000.0 / 72.0);
        t.fill = font.color == QColor(Qt::black) ? QString() : font.color.name();
        t.family = font.family;
        texts.push_back(t);
    }
    return texts;
}

inline QStringList textList(const QByteArray &page)
{
    QStringList list;
    for (const PageText &t : textsOf(page))
        list << t.text;
    return list;
}

// The first text element whose text is `text`; nullptr when there is none.
inline const PageText *findText(const std::vector<PageText> &texts, const QString &text)
{
    for (const PageText &t : texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stands in for the user at the print preview: keeps a copy of every page and answers
// Print (Completed) or not (Cancelled); shown again after a print that failed, leaves.
struct PreviewAnswer {
    Response answer = Response::Cancelled;
    int calls = 0;
    QStringList names;
    std::vector<QByteArray> pages;

    explicit PreviewAnswer(Response answer = Response::Cancelled) : answer(answer)
    {
        ReportRun::hooks().preview = [this](PreviewQueue &queue) {
            ++calls;
            names.clear();
            pages.clear();
            for (const PreviewImage &image : queue.rows()) {
                names << image.PRINTPREVIEWIMAGE;
                pages.push_back(readFile(image.PRINTPREVIEWIMAGE));
            }
            GLOBALRESPONSE = calls == 1 ? this->answer : Response::Cancelled;
        };
    }
    ~PreviewAnswer() { ReportRun::hooks().preview = nullptr; }
    PreviewAnswer(const PreviewAnswer &) = delete;
    PreviewAnswer &operator=(const PreviewAnswer &) = delete;

    // Texts of every page, in order.
    QStringList allTexts() const
    {
        QStringList all;
        for (const QByteArray &page : pages)
            all << textList(page);
        return all;
    }
};

// Runs the report of a menu item through its real progress window.
inline void runReport(int control)
{
    ReportRun run(*reportDefinition(control));
    run.execute();
}

} // namespace ReportTest
