// Opens a collection file with the store of the version before photos (its sources taken
// from the project's history by the build) and prints the error code the open left.
#include "core/Errors.h"
#include "core/Trovel.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(QString::fromLocal8Bit(argv[1]));
    file.open(0x22);
    const int code = Errors::code();
    if (file.isOpen())
        file.close();
    std::printf("%d\n", code);
    return 0;
}
