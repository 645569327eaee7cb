#include "ember/core.h"
#include "ember/lua.h"
#include "ember/time.h"

int main(int, char**) {
    ember::init_ember("EMBER", 128, 128, 4);
    ember::time::fpslimit(50);
    ember::lua::init_lua(true);
    ember::lua::load_lua("script");
    ember::lua::call_lua("_init");
    ember::lua::shutdown_lua();
    ember::shutdown_ember();
    return 0;
}
