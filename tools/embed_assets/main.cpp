// embed_assets <front-end folder> <output.cpp> <namespace> [<library list>]
// Writes the table of the folder's page files as C++ source (see asset_table.h),
// with the second addresses the pinned-library list gives.
#include <iostream>

#include "common/generated_source.h"
#include "embed_assets/asset_table.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: embed_assets <front-end folder> <output.cpp> <namespace> [<library list>]\n";
    return 2;
  }
  std::vector<velmora::tools::Alias> aliases;
  if (argc == 5) {
    auto read = velmora::tools::read_library_aliases(argv[4]);
    if (!read) {
      std::cerr << "embed_assets: " << read.error() << "\n";
      return 1;
    }
    aliases = std::move(*read);
  }
  auto table = velmora::tools::build_asset_table(argv[1], aliases);
  if (!table) {
    std::cerr << "embed_assets: " << table.error() << "\n";
    return 1;
  }
  const std::string source = velmora::tools::render_table_source(*table, argv[3]);
  if (auto written = velmora::tools::write_file_atomically(argv[2], source); !written) {
    std::cerr << "embed_assets: " << written.error() << "\n";
    return 1;
  }
  return 0;
}
