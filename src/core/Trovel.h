#pragma once
// The collection file TROVEL: its record TL:RECORD, the change record CHG:RECORD, the 22
// keys, and the shared values that the procedures pass between them.
#include "KeyedFile.h"

#include <QString>

// One collection record. Strings hold at most their declared width, without padding.
struct TrovelRecord : RecordAccess {
    QString NAME;         // STRING(255)
    QString CATEGORY;     // STRING(255)
    QString SERIES;       // STRING(255)
    QString SERIESNUM;    // STRING(15)
    QString MANUF;        // STRING(255)
    QString CONDITION;    // STRING(255)
    QString ARTIST;       // STRING(255)
    QString VALUE;        // STRING(20), amount text
    QString YEAR;         // STRING(20)
    QString LOCATION;     // STRING(255)
    QString PURDATE;      // STRING(15), day number text
    QString CUSTOM1;      // STRING(255), "Stock #"
    QString PURFROM;      // STRING(255)
    QString CUSTOM2;      // STRING(255), "Custom1"
    QString PURPRICE;     // STRING(20), amount text
    QString CUSTOM3;      // STRING(255), "Custom2"
    quint8 DELETED = 0;   // 0 current entry, 1 not current
    qint32 CREATEDDATE = 0, CREATEDTIME = 0; // group CREATED
    qint32 CHANGEDDATE = 0, CHANGEDTIME = 0; // group CHANGED
    QString SERIESKEY;                       // STRING(513)
    QString NAMEKEY;                         // STRING(513)
    quint8 LISTBYSERIES = 0;
    QString DESCRIPTION;  // STRING(3000)
    QString LIBRARIAN;    // STRING(8000)
    QString DATELENT;     // STRING(20), day number text
    QString LENTTO;       // STRING(255)
    QString DATEGIVEN;    // STRING(20), day number text
    QString GIVENTO;      // STRING(255)

    // Key numbers, in declaration order (TL.NAMEKEYKEY names key 4 of the declaration).
    static constexpr int CREATEDKEY = 0, DELETEKEY = 1, DATELENTKEY = 2, NAMEKEYKEY = 3,
        SERIESKEYKEY = 4, MANUFKEY = 5, PURFROMKEY = 6, PURDATEKEY = 7, CATEGORYKEY = 8,
        SERIESNUMKEY = 9, CUSTOM2KEY = 10, ARTISTKEY = 11, CUSTOM3KEY = 12,
        CONDITIONKEY = 13, LOCATIONKEY = 14, CUSTOM1KEY = 15, PURPRICEKEY = 16,
        VALUEKEY = 17, YEARKEY = 18, LENTOKEY = 19, GIVENTOKEY = 20, DATEGIVENKEY = 21;

    // Strings blank, numbers 0.
    void clear();
    // The group copies: CHANGED takes CREATED's date and time.
    void changedFromCreated() { CHANGEDDATE = CREATEDDATE; CHANGEDTIME = CREATEDTIME; }
    // Every field in stored order, each padded with blanks to its width; the numbers stand
    // as blanks of their byte width, so text never matches a date stamp. What find searches.
    QString image() const;

    bool operator==(const TrovelRecord &other) const;
    bool operator!=(const TrovelRecord &other) const { return !(*this == other); }

    QString text(int field) const override;
    void setText(int field, const QString &value) override;
    qint64 number(int field) const override;
    void setNumber(int field, qint64 value) override;
    QString *textField(int field) override;
    const QString *textField(int field) const override;
};

// The declaration of TROVEL: 30 stored fields (the two groups are their members) and the
// 22 keys.
const FileDecl &trovelDeclaration();

extern TrovelRecord TL;   // the shared record buffer every file operation uses
extern TrovelRecord CHG;  // the change record, never stored

namespace TROVEL {
KeyedFile &file();        // the collection file, reading into and writing from TL
extern qint32 USED;       // how many report procedures hold the file open
}

// How a procedure ended, as GLOBALRESPONSE tells its caller: None while it runs,
// Completed when it finished (the print preview: Print was chosen), else Cancelled.
enum class Response : qint32 { None = 0, Completed = 1, Cancelled = 2 };

// Shared request and response of the procedures.
extern qint32 GLOBALREQUEST;
extern Response GLOBALRESPONSE;
