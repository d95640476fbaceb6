// embed_assets <front-end folder> <output.cpp> <namespace>
// Writes the table of the folder's page files as C++ source (see asset_table.h).
#include <iostream>

#include "common/generated_source.h"
#include "embed_assets/asset_table.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_assets <front-end folder> <output.cpp> <namespace>\n";
    return 2;
  }
  auto table = velmora::tools::build_asset_table(argv[1]);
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
