-- An idle hall: every callback runs, nothing is drawn.
l_GameWnd = {}
function l_GameWnd:lf_FrameUpdate() return true end
function l_GameWnd:lf_BeginRender() return true end
