Hall\Script\lobby.lua
