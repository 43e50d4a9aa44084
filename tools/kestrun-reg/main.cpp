// kestrun-reg: inspect and edit the settings store from a shell.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "config/RegistryPaths.h"
#include "config/RegistryStore.h"
#include "tools/kestrun-reg/RegTool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::unique_ptr<kestrun::RegistryStore> store;
  const auto open_store = [&store]() -> kestrun::RegistryStore* {
    if (!store)
      store = kestrun::OpenRegistryStore(kestrun::StoreEnvironmentFromProcess(), std::cerr);
    return store.get();
  };
  return kestrun::RunRegTool(args, std::cout, std::cerr, open_store);
}
