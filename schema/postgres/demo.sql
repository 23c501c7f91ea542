-- A small demonstration data set: three stores, their factories, the ship
-- terms and the item-to-factory settings.
INSERT INTO Store (StoreID, StoreName, CompNo, Addr, TEL, FileDate) VALUES
  ('001', '台北總店', 'ZS001', '台北市中山區南京東路1號', '02-25000001', now()),
  ('012', '新竹門市', 'ZS012', '新竹市東區光復路12號', '03-5000012', now()),
  ('020', '台中門市', '', '台中市西區公益路20號', '04-23000020', now());

INSERT INTO xxCode (CodeType, Code, Dscp, SortNo, FileDate) VALUES
  ('Factory', 'F1', '001', 1, now()),
  ('Factory', 'F2', '012', 2, now()),
  ('Factory', 'F3', '020', 3, now()),
  ('SHIPTERM', '1', '自取', 1, now()),
  ('SHIPTERM', '2', '外送', 2, now()),
  ('SHIPTERM', '3', '宅配', 3, now());

INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID, FileDate) VALUES
  ('012', '鮮奶油蛋糕', 1, 'F1', now()),
  ('012', '芋泥蛋糕', 1, 'F0', now()),
  ('020', '鮮奶油蛋糕', 1, 'F0', now()),
  ('020', '綠豆椪', 2, 'F1', now());

INSERT INTO MenuType (TypeNo, TypeName, SortNo, FileDate) VALUES
  (1, '蛋糕', 1, now()),
  (2, '喜餅', 2, now());

INSERT INTO MenuItem (TypeNo, ItemCode, ItemName, Price, KPType, ItemType, FileDate) VALUES
  (1, 'C001', '鮮奶油蛋糕', 450, 'K1', '1', now()),
  (1, 'C002', '芋泥蛋糕', 520, 'K1', '1', now()),
  (2, 'W001', '綠豆椪', 60, 'K2', '2', now());
