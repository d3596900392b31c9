// Outlines for a few shapes that draw.io defines but the mxgraph package
// lacks, so that a render shows the kind of shape a style names. They are
// rough stand-ins for review, not draw.io's own drawing: sizes read from the
// style where draw.io keys them the same way, defaults otherwise.
(function registerStandIns() {
  function pathShape(name, draw) {
    function Shape() { mxActor.call(this); }
    mxUtils.extend(Shape, mxActor);
    Shape.prototype.redrawPath = function (c, x, y, w, h) {
      const style = this.style || {};
      const number = (key, fallback) => {
        const value = parseFloat(mxUtils.getValue(style, key, fallback));
        return Number.isFinite(value) ? value : fallback;
      };
      draw(c, w, h, number);
      c.close();
    };
    mxCellRenderer.registerShape(name, Shape);
  }
  const polygon = (c, points) => {
    c.moveTo(points[0][0], points[0][1]);
    for (const [px, py] of points.slice(1)) c.lineTo(px, py);
  };

  mxCellRenderer.registerShape('cylinder3', mxCylinder);
  pathShape('parallelogram', (c, w, h, n) => {
    const dx = w * Math.min(n('size', 0.2), 1);
    polygon(c, [[0, h], [dx, 0], [w, 0], [w - dx, h]]);
  });
  pathShape('trapezoid', (c, w, h, n) => {
    const dx = w * Math.min(n('size', 0.2), 0.5);
    polygon(c, [[0, h], [dx, 0], [w - dx, 0], [w, h]]);
  });
  pathShape('manualInput', (c, w, h, n) => {
    polygon(c, [[0, Math.min(n('size', 30), h)], [w, 0], [w, h], [0, h]]);
  });
  pathShape('offPageConnector', (c, w, h, n) => {
    const s = h * Math.min(n('size', 0.375), 1);
    polygon(c, [[0, 0], [w, 0], [w, h - s], [w / 2, h], [0, h - s]]);
  });
  pathShape('card', (c, w, h, n) => {
    const s = Math.min(n('size', 30), w, h);
    polygon(c, [[s, 0], [w, 0], [w, h], [0, h], [0, s]]);
  });
  pathShape('note', (c, w, h, n) => {
    const s = Math.min(n('size', 30), w, h);
    polygon(c, [[0, 0], [w - s, 0], [w, s], [w, h], [0, h]]);
  });
  pathShape('folder', (c, w, h, n) => {
    const tw = Math.min(n('tabWidth', 60), w);
    const th = Math.min(n('tabHeight', 20), h);
    polygon(c, [[0, 0], [tw, 0], [tw, th], [w, th], [w, h], [0, h]]);
  });
  pathShape('cube', (c, w, h, n) => {
    const s = Math.min(n('size', 20), w, h);
    polygon(c, [[s, 0], [w, 0], [w, h - s], [w - s, h], [0, h], [0, s]]);
  });
  pathShape('singleArrow', (c, w, h, n) => {
    const aw = h * n('arrowWidth', 0.3);
    const as = w * n('arrowSize', 0.2);
    const top = (h - aw) / 2;
    polygon(c, [[0, top], [w - as, top], [w - as, 0], [w, h / 2], [w - as, h],
                [w - as, h - top], [0, h - top]]);
  });
  pathShape('doubleArrow', (c, w, h, n) => {
    const aw = h * n('arrowWidth', 0.3);
    const as = w * n('arrowSize', 0.2);
    const top = (h - aw) / 2;
    polygon(c, [[0, h / 2], [as, 0], [as, top], [w - as, top], [w - as, 0], [w, h / 2],
                [w - as, h], [w - as, h - top], [as, h - top], [as, h]]);
  });
  pathShape('document', (c, w, h, n) => {
    const dy = h * Math.min(n('size', 0.3), 1);
    c.moveTo(0, 0);
    c.lineTo(w, 0);
    c.lineTo(w, h - dy / 2);
    c.quadTo((w * 3) / 4, h - dy * 1.4, w / 2, h - dy / 2);
    c.quadTo(w / 4, h - dy * (1 - 1.4), 0, h - dy / 2);
  });
  pathShape('dataStorage', (c, w, h, n) => {
    const s = w * Math.min(n('size', 0.1), 0.5);
    c.moveTo(s, 0);
    c.lineTo(w, 0);
    c.quadTo(w - s * 2, h / 2, w, h);
    c.lineTo(s, h);
    c.quadTo(s - s * 2, h / 2, s, 0);
  });

  // Shapes with inner strokes: an outline, then the extra lines.
  function framedShape(name, extra) {
    function Shape() { mxRectangleShape.call(this); }
    mxUtils.extend(Shape, mxRectangleShape);
    Shape.prototype.isHtmlAllowed = () => false;
    Shape.prototype.paintForeground = function (c, x, y, w, h) {
      extra(c, x, y, w, h, this.style || {});
    };
    mxCellRenderer.registerShape(name, Shape);
  }
  framedShape('process', (c, x, y, w, h, style) => {
    const s = w * parseFloat(mxUtils.getValue(style, 'size', 0.1));
    c.begin(); c.moveTo(x + s, y); c.lineTo(x + s, y + h);
    c.moveTo(x + w - s, y); c.lineTo(x + w - s, y + h); c.stroke();
  });
  framedShape('component', (c, x, y, w, h) => {
    c.rect(x - 10, y + h * 0.2, 20, h * 0.15); c.fillAndStroke();
    c.rect(x - 10, y + h * 0.65, 20, h * 0.15); c.fillAndStroke();
  });
  framedShape('umlFrame', (c, x, y, w, h, style) => {
    const fw = Math.min(parseFloat(mxUtils.getValue(style, 'width', 60)), w);
    const fh = Math.min(parseFloat(mxUtils.getValue(style, 'height', 30)), h);
    c.begin(); c.moveTo(x, y + fh); c.lineTo(x + fw - 10, y + fh); c.lineTo(x + fw, y + fh - 10);
    c.lineTo(x + fw, y); c.stroke();
  });

  function UmlActor() { mxShape.call(this); }
  mxUtils.extend(UmlActor, mxShape);
  UmlActor.prototype.paintVertexShape = function (c, x, y, w, h) {
    c.ellipse(x + w / 4, y, w / 2, h / 4);
    c.fillAndStroke();
    c.begin();
    c.moveTo(x + w / 2, y + h / 4); c.lineTo(x + w / 2, y + (2 * h) / 3);
    c.moveTo(x, y + h / 3); c.lineTo(x + w, y + h / 3);
    c.moveTo(x + w / 2, y + (2 * h) / 3); c.lineTo(x, y + h);
    c.moveTo(x + w / 2, y + (2 * h) / 3); c.lineTo(x + w, y + h);
    c.stroke();
  };
  mxCellRenderer.registerShape('umlActor', UmlActor);
})();

// draw.io's default look and the named styles its files rely on ("text",
// "group", "swimlane"), which mxGraph's own stylesheet lacks.
function useDrawioStyles(graph) {
  const sheet = graph.getStylesheet();
  Object.assign(sheet.getDefaultVertexStyle(), {
    fillColor: '#FFFFFF', strokeColor: '#000000', fontColor: '#000000',
  });
  Object.assign(sheet.getDefaultEdgeStyle(), { strokeColor: '#000000', fontColor: '#000000' });
  sheet.putCellStyle('text', { fillColor: 'none', strokeColor: 'none', gradientColor: 'none' });
  sheet.putCellStyle('group', { fillColor: 'none', strokeColor: 'none', verticalAlign: 'top' });
  sheet.putCellStyle('swimlane', { shape: 'swimlane', startSize: 23, fontStyle: 1 });
}
