-- An idle game: every callback runs, nothing is drawn.
function love.update() end
function love.draw() end
