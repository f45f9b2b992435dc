// A second process for the keyed file tests: it opens a file in a given mode and holds it,
// tries an open and reports, or dies in the middle of a transaction.
//
//   keyedfile_child hold PATH MODE    open, report "open CODE", then obey stdin lines:
//                                      "add NAME", "begin", "commit", "records", "quit"
//   keyedfile_child try PATH MODE     open, report "open CODE RECORDS", close
//   keyedfile_child create PATH 0     create the file anew, report "done CODE"
//   keyedfile_child rebuild PATH 0    rebuild its keys, report "done CODE"
//   keyedfile_child copy PATH TARGET  copy the file to TARGET, report "done CODE"
//   keyedfile_child crash PATH N      commit N records "C1".."CN", then begin, rename
//                                      record 1, delete record 2, add records until
//                                      killed; "inside" once the transaction is under way
#include "keyedfile_fixture.h"

#include "core/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string code() { return std::to_string(Errors::code()); }

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: keyedfile_child hold|try|create|rebuild|copy|crash PATH ARG\n");
        return 2;
    }
    const std::string command = argv[1];
    Item item;
    KeyedFile file(itemDeclaration(), item);
    file.setName(QString::fromLocal8Bit(argv[2]));
    const int arg = int(std::strtol(argv[3], nullptr, 0));

    if (command == "create" || command == "rebuild" || command == "copy") {
        if (command == "create")
            file.create();
        else if (command == "rebuild")
            file.buildKeys();
        else
            file.copy(QString::fromLocal8Bit(argv[3]));
        say("done " + code());
        return 0;
    }

    if (command == "try") {
        file.open(arg);
        const int opened = Errors::code();
        const qint64 n = opened == 0 ? file.records() : -1;
        say("open " + std::to_string(opened) + " " + std::to_string(n));
        return 0;
    }

    if (command == "hold") {
        file.open(arg);
        say("open " + code());
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "quit")
                break;
            if (line.rfind("add ", 0) == 0) {
                item.clear();
                item.NAME = QString::fromStdString(line.substr(4));
                file.add();
                say("add " + code() + " " + std::to_string(file.position()));
            } else if (line == "begin") {
                file.begin(1);
                say("begin " + code());
            } else if (line == "commit") {
                file.commit();
                say("commit " + code());
            } else if (line == "records") {
                const qint64 n = file.records();
                say("records " + code() + " " + std::to_string(n));
            }
        }
        file.close();
        return 0;
    }

    if (command == "crash") {
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        if (Errors::code() != 0) {
            say("open " + code());
            return 1;
        }
        file.begin(1);
        for (int i = 1; i <= arg; ++i) {
            item.clear();
            item.NAME = QStringLiteral("C%1").arg(i);
            item.CODE = QStringLiteral("K%1").arg(arg - i);
            item.AMOUNT = i;
            file.add();
        }
        file.commit();
        file.begin(1);
        file.get(1);
        item.NAME = QStringLiteral("CHANGED");
        file.put();
        file.get(2);
        file.deleteRecord();
        for (int i = 1; i <= 400000; ++i) {
            item.clear();
            item.NAME = QStringLiteral("U%1").arg(i);
            item.CODE = QStringLiteral("U");
            item.NOTE = QString(40, QLatin1Char('x'));
            file.add();
            if (i == 200)
                say("inside");
        }
        // Not killed: wait, then leave without committing.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 3;
    }
    return 2;
}
