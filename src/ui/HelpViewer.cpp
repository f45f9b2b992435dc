// Our own viewer of the help document.
//
// The help document (the program names it "TRV.HLP", written as resources/help/TRV.HLP)
// is installed beside the program's other data (share/trovella/TRV.HLP, found from where
// the program itself is, so that any install prefix works) and also built in as the
// resource ":/help/TRV.HLP", which serves a program run from its build folder. It is an
// HTML fragment in UTF-8 made of topics. Each topic starts with a heading of level 2 that
// carries an id and runs up to the next such heading:
//
//     <h2 id="adding">Adding a Keepsel</h2>
//     <!-- keywords: add, new entry, Ctrl+A -->
//     <p>Press <b>Add</b> ...</p>
//
// The optional keywords comment, anywhere in the topic, adds index words to the search.
// Links between topics are written <a href="#adding">...</a>. Anything before the first
// heading is the document's title page and is not a topic.
//
// The viewer shows the contents (the topic list, in document order) beside the chosen
// topic's text; the search field keeps only the topics whose title, keywords or text
// contain every word typed.
#include "HelpViewer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

namespace
{

struct Topic {
    QString id;
    QString title;
    QString html; // the topic's text, heading included
    QString keywords;
    QString plain; // title, keywords and text without markup, for the search
};

QString findHelpFile(const QString &helpFile)
{
    const QString name = QFileInfo(helpFile).fileName();
    // TROVELLA_DATA_FROM_PROGRAM: the installed data folder, relative to the program's.
    const QString installed = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                              QStringLiteral(TROVELLA_DATA_FROM_PROGRAM) + QLatin1Char('/');
    const QStringList candidates = {
        helpFile,
        installed + name,
        QStringLiteral(":/help/") + name,
        QStringLiteral(":/help/") + name.toUpper(),
        QStringLiteral(":/help/") + name.toLower(),
    };
    for (const QString &path : candidates)
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    return QString();
}

QString plainOf(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

std::vector<Topic> parseTopics(const QString &text)
{
    std::vector<Topic> topics;
    static const QRegularExpression heading(
        QStringLiteral("<h2\\b[^>]*\\bid\\s*=\\s*[\"']([^\"']+)[\"'][^>]*>(.*?)</h2>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression keywords(QStringLiteral("<!--\\s*keywords\\s*:(.*?)-->"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    std::vector<QRegularExpressionMatch> marks;
    auto it = heading.globalMatch(text);
    while (it.hasNext())
        marks.push_back(it.next());
    for (size_t i = 0; i < marks.size(); ++i) {
        const qsizetype start = marks[i].capturedStart();
        const qsizetype end = i + 1 < marks.size() ? marks[i + 1].capturedStart() : text.size();
        Topic t;
        t.id = marks[i].captured(1);
        t.title = plainOf(marks[i].captured(2)).simplified();
        t.html = text.mid(start, end - start);
        const auto k = keywords.match(t.html);
        if (k.hasMatch())
            t.keywords = k.captured(1).simplified();
        t.plain = t.title + QLatin1Char(' ') + t.keywords + QLatin1Char(' ') + plainOf(t.html);
        topics.push_back(std::move(t));
    }
    return topics;
}

class HelpWindow : public QDialog
{
public:
    explicit HelpWindow(QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Trovella Help"));
        setObjectName(QStringLiteral("helpViewer"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
        auto *layout = new QVBoxLayout(this);
        auto *splitter = new QSplitter(this);
        auto *left = new QWidget(splitter);
        auto *leftLayout = new QVBoxLayout(left);
        leftLayout->setContentsMargins(0, 0, 0, 0);
        auto *searchLabel = new QLabel(QStringLiteral("&Search:"), left);
        search_ = new QLineEdit(left);
        search_->setObjectName(QStringLiteral("helpSearch"));
        search_->setPlaceholderText(QStringLiteral("Type a keyword"));
        search_->setClearButtonEnabled(true);
        searchLabel->setBuddy(search_);
        list_ = new QListWidget(left);
        list_->setObjectName(QStringLiteral("helpTopics"));
        leftLayout->addWidget(searchLabel);
        leftLayout->addWidget(search_);
        leftLayout->addWidget(list_, 1);
        text_ = new QTextBrowser(splitter);
        text_->setObjectName(QStringLiteral("helpText"));
        text_->setOpenLinks(false);
        splitter->addWidget(left);
        splitter->addWidget(text_);
        splitter->setStretchFactor(1, 3);
        layout->addWidget(splitter);
        resize(760, 520);

        connect(search_, &QLineEdit::textChanged, this, [this] { filter(); });
        connect(list_, &QListWidget::currentRowChanged, this, [this](int) { showCurrent(); });
        connect(text_, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
            if (url.scheme().isEmpty() || url.scheme() == QLatin1String("file"))
                showTopic(url.fragment());
        });
    }

    void load(const QString &helpFile)
    {
        const QString path = findHelpFile(helpFile);
        topics_.clear();
        missing_.clear();
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            missing_ = QStringLiteral("The help document %1 could not be found.")
                           .arg(QFileInfo(helpFile).fileName());
        } else {
            topics_ = parseTopics(QString::fromUtf8(file.readAll()));
            if (topics_.empty())
                missing_ = QStringLiteral("The help document %1 holds no topics.")
                               .arg(QFileInfo(helpFile).fileName());
        }
        filter();
    }

    void contents()
    {
        search_->clear();
        filter();
        if (list_->count() > 0)
            list_->setCurrentRow(0);
        list_->setFocus();
    }

    void startSearch()
    {
        search_->setFocus();
        search_->selectAll();
    }

private:
    void filter()
    {
        const QStringList words =
            search_->text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString shownId = currentId();
        list_->blockSignals(true);
        list_->clear();
        for (size_t i = 0; i < topics_.size(); ++i) {
            bool all = true;
            for (const QString &w : words)
                all = all && topics_[i].plain.contains(w, Qt::CaseInsensitive);
            if (!all)
                continue;
            auto *item = new QListWidgetItem(topics_[i].title, list_);
            item->setData(Qt::UserRole, static_cast<int>(i));
        }
        list_->blockSignals(false);
        int row = list_->count() > 0 ? 0 : -1;
        for (int r = 0; r < list_->count(); ++r)
            if (topics_[static_cast<size_t>(list_->item(r)->data(Qt::UserRole).toInt())].id ==
                shownId)
                row = r;
        list_->setCurrentRow(row);
        showCurrent();
    }

    QString currentId() const
    {
        QListWidgetItem *item = list_->currentItem();
        return item ? topics_[static_cast<size_t>(item->data(Qt::UserRole).toInt())].id : QString();
    }

    void showCurrent()
    {
        if (!missing_.isEmpty()) {
            text_->setPlainText(missing_);
            return;
        }
        QListWidgetItem *item = list_->currentItem();
        if (!item) {
            text_->setPlainText(
                search_->text().isEmpty()
                    ? QString()
                    : QStringLiteral("No topic contains \"%1\".").arg(search_->text()));
            return;
        }
        text_->setHtml(topics_[static_cast<size_t>(item->data(Qt::UserRole).toInt())].html);
    }

    void showTopic(const QString &id)
    {
        for (int pass = 0; pass < 2; ++pass) {
            for (int r = 0; r < list_->count(); ++r) {
                const auto i = static_cast<size_t>(list_->item(r)->data(Qt::UserRole).toInt());
                if (topics_[i].id == id) {
                    list_->setCurrentRow(r);
                    return;
                }
            }
            search_->clear(); // the topic was filtered out: show all and try again
        }
    }

    QLineEdit *search_;
    QListWidget *list_;
    QTextBrowser *text_;
    std::vector<Topic> topics_;
    QString missing_;
};

QPointer<HelpWindow> &viewer()
{
    static QPointer<HelpWindow> window;
    return window;
}

} // namespace

void showHelpViewer(const QString &helpFile, bool search)
{
    if (!viewer())
        viewer() = new HelpWindow(nullptr); // its own window, beside the program's
    HelpWindow *w = viewer();
    w->load(helpFile);
    w->show();
    w->raise();
    w->activateWindow();
    if (search)
        w->startSearch();
    else
        w->contents();
}
